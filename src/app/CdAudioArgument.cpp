#include "app/CdAudioArgument.h"

#include <QByteArray>

#include "media/TrackPath.h"

namespace app {
namespace {

std::string withoutTrailingSlashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string deviceOf(const std::string& host) {
    if (host.empty() || host[0] == '/') return host;
    return "/dev/" + host;
}

}  // namespace

std::string cdAudioDrive(const std::string& argument) {
    static const std::string scheme = "cdda://";
    if (argument.compare(0, scheme.size(), scheme) == 0) {
        std::string rest = QByteArray::fromPercentEncoding(
                               QByteArray::fromStdString(argument.substr(scheme.size())))
                               .toStdString();
        if (!rest.empty() && rest[0] == '/') return withoutTrailingSlashes(rest);
        return deviceOf(rest.substr(0, rest.find('/')));
    }
    // The desktop's own mount of a disc: ".../cdda:host=sr0".
    static const std::string mounted = "cdda:host=";
    const std::string path = withoutTrailingSlashes(argument);
    const auto slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.compare(0, mounted.size(), mounted) == 0) {
        return deviceOf(
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(last.substr(mounted.size())))
                .toStdString());
    }
    return media::driveOfPath(path);
}

}  // namespace app
