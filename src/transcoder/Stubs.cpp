#include "transcoder/detail/Engine.h"

namespace mffmpg::detail {

AVFormatContext* Engine::openInputFile(const std::string&) {
    return nullptr;
}
AVFormatContext* Engine::openOutputFile(const std::string&) {
    return nullptr;
}
bool Engine::setOutputTags(AVFormatContext*, const OutputTags&) {
    return false;
}
double Engine::run() {
    return -1;
}
void Engine::cleanUp() {}

}  // namespace mffmpg::detail
