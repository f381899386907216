// Test main of the report components (the invoice report prepares, previews,
// prints and writes PDFs).
#include "tests/support/qt_offscreen.h"

int main(int argc, char** argv) { return vorn::testing::TestesComAplicacaoQt(argc, argv); }
