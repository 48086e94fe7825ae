// symlocate: prints where the symbol at a file position is defined, asking a
// language server kept warm by its bridge daemon (the same program, "--bridge").
#include "tools/lsp/tool.h"

int main(int argc, char** argv) { return lsp::ToolMain(argc, argv); }
