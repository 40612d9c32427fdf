// The model packs' download agent, started by the application and outliving it.
#include <assets-extension/QuorrelAssetsExtension.h>

int main(int argc, char** argv) { return qor::QuorrelAssetsExtension::main(argc, argv); }
