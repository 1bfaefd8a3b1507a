#include "app/convert/ConvertCommand.h"

int main(int argc, char** argv) {
    return convert::runConvertCommand(argc, argv);
}
