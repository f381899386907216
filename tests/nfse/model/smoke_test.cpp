/*
 * Builds a document using all four model headers and checks ModeloNFSe's default.
 */
#include <gtest/gtest.h>
#include "nfse/model/pnfs_nfse.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/model/pnfs_layout.h"
TEST(Smoke, Builds) { vorn::TNFSe n; EXPECT_EQ(n.ModeloNFSe, "55"); }
