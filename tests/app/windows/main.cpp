// Test main of the windows.
#include "tests/support/qt_offscreen.h"

int main(int argc, char** argv) { return vorn::testing::TestesComAplicacaoQt(argc, argv); }
