// telvane_driver <library file> [script file]
// Loads the engine library by file name, binds telvane_ord_1..93 and runs the
// script (standard input when no file or "-" is given). See script.cpp for
// the commands.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "engine_binding.h"
#include "script.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <library file> [script file]\n", argv[0]);
        return 64;
    }
    driver::EngineBinding engine(argv[1]);
    if (!engine.loaded()) {
        std::printf("load failed: %s\n", engine.error().c_str());
        return 1;
    }
    if (argc < 3 || std::string(argv[2]) == "-") return driver::RunScript(engine, std::cin);
    std::ifstream script(argv[2]);
    if (!script) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 66;
    }
    return driver::RunScript(engine, script);
}
