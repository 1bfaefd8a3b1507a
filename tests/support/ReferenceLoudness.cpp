#include "support/ReferenceLoudness.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "support/ConverterRun.h"

namespace testing_support {

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

ReferenceLoudness referenceLoudness(const std::vector<std::string>& paths, int rate, int channels) {
    ReferenceLoudness result;
    if (paths.empty()) return result;
    std::string command = "ffmpeg -nostdin -v error";
    std::string chain;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        command += " -i " + shellQuote(paths[i]);
        chain += "[" + std::to_string(i) + ":a:0]";
    }
    chain += "concat=n=" + std::to_string(paths.size()) + ":v=0:a=1";
    if (rate > 0) chain += ",aresample=" + std::to_string(rate);
    if (channels == 1) chain += ",aformat=channel_layouts=mono";
    if (channels == 2) chain += ",aformat=channel_layouts=stereo";
    // The last frame's integrated loudness is the whole stream's; the peak comes from the
    // samples themselves, at full precision.
    const std::string metered = chain +
                                ",asplit[m][p];[m]ebur128=metadata=1,ametadata=mode=print:"
                                "key=lavfi.r128.I:file=/dev/stdout,anullsink;"
                                "[p]aformat=sample_fmts=flt,astats=metadata=1:reset=0,"
                                "ametadata=mode=print:key=lavfi.astats.Overall.Peak_level:"
                                "file=/dev/stdout";
    const std::string out =
        commandOutput(command + " -filter_complex " + shellQuote(metered) + " -f null - 2>&1");
    auto last = [&](const std::string& key, double& value) {
        const std::size_t at = out.rfind(key + "=");
        if (at == std::string::npos) return false;
        value = std::strtod(out.c_str() + at + key.size() + 1, nullptr);
        return true;
    };
    double peakDb = 0;
    result.ok =
        last("lavfi.r128.I", result.integrated) && last("lavfi.astats.Overall.Peak_level", peakDb);
    result.samplePeak = std::pow(10.0, peakDb / 20.0);
    return result;
}

}  // namespace testing_support
