#pragma once

namespace convert {

// rezevud-convert: converts files, folders and list files as the converter page would, with
// the same job runner, settings and report. Returns the exit status: 0 every file converted,
// 1 any failed, 2 usage error.
int runConvertCommand(int argc, char** argv);

}  // namespace convert
