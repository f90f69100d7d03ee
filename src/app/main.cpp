#include "app/views/TarnwickApp.h"

// TARNWICK_VERSION is the project's version, given by the build.
int main(int argc, char* argv[]) { return TarnwickApp::run(argc, argv, TARNWICK_VERSION); }
