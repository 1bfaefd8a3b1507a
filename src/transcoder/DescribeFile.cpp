#include "transcoder/CMyFFMpegImpl.h"

bool mffmpg::DescribeFile(const std::string&, std::string&) {
    return false;
}
