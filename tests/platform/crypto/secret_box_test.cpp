/*
 * Checks SecretBox, which seals bytes under a binding text with a key read from a key file or
 * derived from a passphrase. A sealed value opens only with the same key and the same binding.
 * Key-file tests work in fresh folders under VORN_TEST_TMP and check mode, size, owner and
 * neighbouring files after each call. Root-only cases give files to uid 65534 to show that another
 * user's key or link is refused. Such a key is replaced only when the caller passes a place for
 * the old owner's name.
 */
#include "platform/crypto/secret_box.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/unbound_secret.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The binding every test seals under; opening with any other binding text must fail.
constexpr const char* kSenha = "[DFe]Senha";

// Removes whatever an earlier run left, so each test starts from an empty folder.
std::string FreshDir(const std::string& name) {
  const std::string dir = PathJoin(VORN_TEST_TMP, name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Bytes PfxLike() {
  Bytes b;
  // 37 and 256 share no factor, so the first 256 steps hit every byte value and the blob covers
  // all of them, zero included.
  for (int i = 0; i < 3000; ++i) b.push_back(static_cast<char>((i * 37) % 256));
  return b;
}

struct RoundTripCase {
  const char* name;
  Bytes plain;
};

// The empty value, UTF-8 text, embedded NUL bytes and a long binary blob make sure lengths are
// carried without relying on terminators.
const RoundTripCase kValues[] = {
    {"empty", ""},
    {"password", "s3nh@ çom acento"},
    {"zero bytes", Bytes("\0a\0\0b\0", 6)},
    {"pfx bytes", PfxLike()},
};

TEST(SecretBox, KeyFileRoundTrip) {
  const std::string dir = FreshDir("keyfile_roundtrip");
  // The sub folder does not exist yet; loading the key file creates it along with the key.
  const SecretBox box = SecretBox::FromKeyFile(PathJoin(dir, "sub/inst.chave"));
  for (const auto& c : kValues) {
    const std::string sealed = box.Seal(c.plain, kSenha);
    EXPECT_TRUE(IsBase64(sealed)) << c.name;
    // Short values are skipped because a few bytes can appear by chance inside Base64 text.
    if (c.plain.size() > 3) {
      EXPECT_EQ(sealed.find(c.plain), std::string::npos) << c.name;
    }
    // Sealing the same value twice must give different text, because each seal draws a new nonce.
    EXPECT_NE(box.Seal(c.plain, kSenha), sealed) << c.name << ": nonce must be fresh";
    EXPECT_EQ(box.Open(sealed, kSenha), c.plain) << c.name;
  }
}

TEST(SecretBox, PassphraseRoundTripAcrossBoxes) {
  // Two boxes made from the same phrase derive the same key, so a value sealed by one opens in the
  // other.
  const SecretBox a = SecretBox::FromPassphrase("chave compartilhada");
  const SecretBox b = SecretBox::FromPassphrase("chave compartilhada");
  for (const auto& c : kValues)
    EXPECT_EQ(b.Open(a.Seal(c.plain, kSenha), kSenha), c.plain) << c.name;
}

TEST(SecretBox, KeyFileCreatedOwnerOnlyAndReused) {
  const std::string dir = FreshDir("keyfile_mode");
  const std::string path = PathJoin(dir, "inst.chave");
  const std::string sealed = SecretBox::FromKeyFile(path).Seal("valor", kSenha);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A new key file holds 32 raw bytes and is readable and writable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(SecretBox::FromKeyFile(path).Open(sealed, kSenha), Bytes("valor"));
  // No temporary file is left beside the key.
  EXPECT_EQ(ListFiles(dir, "*").size(), 1u);
}

TEST(SecretBox, KeyFileReadableByOthersIsNarrowed) {
  const std::string dir = FreshDir("keyfile_narrowed");
  struct Case {
    const char* name;
    mode_t before;
  };
  const Case cases[] = {
      {"world-readable", 0644},
      {"group-readable", 0640},
      {"everyone writes", 0666},
      {"owner read only", 0400},
  };
  // Each file is loosened or tightened by chmod and then loaded again. The load still opens the
  // value and leaves mode 0600, even for a file that was only 0400.
  for (const Case& c : cases) {
    const std::string path = PathJoin(dir, std::string(c.name) + ".chave");
    const std::string sealed = SecretBox::FromKeyFile(path).Seal("valor", kSenha);
    ASSERT_EQ(chmod(path.c_str(), c.before), 0) << c.name;
    EXPECT_EQ(SecretBox::FromKeyFile(path).Open(sealed, kSenha), Bytes("valor")) << c.name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }
}

TEST(SecretBox, ForeignOrDamagedTextDoesNotOpen) {
  const std::string dir = FreshDir("foreign");
  const SecretBox mine = SecretBox::FromKeyFile(PathJoin(dir, "a.chave"));
  const SecretBox other = SecretBox::FromKeyFile(PathJoin(dir, "b.chave"));
  const SecretBox phrase = SecretBox::FromPassphrase("frase");
  const std::string sealed = mine.Seal("segredo", kSenha);
  std::string tampered = DecodeBase64(sealed);
  // Flipping one bit in the middle of the decoded bytes must make opening fail, not yield altered
  // bytes.
  tampered[tampered.size() / 2] ^= 1;

  struct Case {
    const char* name;
    const SecretBox* box;
    std::string text;
  } cases[] = {
      {"another installation", &other, sealed},
      {"passphrase box", &phrase, sealed},
      {"other passphrase", &phrase, SecretBox::FromPassphrase("outra").Seal("segredo", kSenha)},
      {"key-file value in passphrase box", &mine, phrase.Seal("segredo", kSenha)},
      {"tampered", &mine, EncodeBase64(tampered)},
      {"truncated", &mine, EncodeBase64(DecodeBase64(sealed).substr(0, 20))},
      {"old clear base64", &mine, EncodeBase64("segredo")},
      {"not base64", &mine, "***"},
      {"empty text", &mine, ""},
  };
  // Open reports each of these refusals as an empty optional rather than by throwing. Keeping only
  // 20 decoded bytes is too short to open. Base64 of a value that was never sealed must not open
  // either.
  for (const auto& c : cases) EXPECT_FALSE(c.box->Open(c.text, kSenha).has_value()) << c.name;
}

TEST(SecretBox, ValueOpensOnlyUnderItsOwnBinding) {
  const std::string dir = FreshDir("binding");
  const std::string key_file = PathJoin(dir, "inst.chave");
  const SecretBox box = SecretBox::FromKeyFile(key_file);
  const SecretBox phrase = SecretBox::FromPassphrase("frase");
  // A value sealed with the raw key-file bytes and no binding, built by the test support helper.
  const std::string unbound = testing::SealUnbound(ReadFileBytes(key_file), "antiga");
  struct Case {
    const char* name;
    const SecretBox* box;
    std::string sealed;
    const char* binding;
    std::optional<Bytes> expected;
  } cases[] = {
      {"same setting", &box, box.Seal("senha", kSenha), kSenha, Bytes("senha")},
      {"moved to another setting", &box, box.Seal("senha", kSenha), "[Proxy]Senha", std::nullopt},
      {"binding is not a prefix match", &box, box.Seal("senha", kSenha), "[DFe]Senha2",
       std::nullopt},
      {"passphrase, moved", &phrase, phrase.Seal("senha", kSenha), "[Proxy]Senha", std::nullopt},
      {"sealed before bindings: opens anywhere", &box, unbound, "[Proxy]Senha", Bytes("antiga")},
      {"unbound value in a passphrase box", &phrase, unbound, kSenha, std::nullopt},
  };
  // The binding must match exactly; "[DFe]Senha2" fails although it starts with kSenha. Unbound
  // values open under any binding in a key-file box, but a passphrase box refuses them.
  for (const auto& c : cases) EXPECT_EQ(c.box->Open(c.sealed, c.binding), c.expected) << c.name;
}

TEST(SecretBox, UnusableKeyRaises) {
  const std::string dir = FreshDir("bad_key");
  const std::string short_key = PathJoin(dir, "curta.chave");
  WriteFileBytes(short_key, "123", FileMode::kOwnerOnly);
  const std::string blocked = PathJoin(PathJoin(dir, "arquivo"), "inst.chave");
  WriteFileBytes(PathJoin(dir, "arquivo"), "not a folder");

  // A 3-byte key is the wrong size, and blocked lies under a regular file, so its folder cannot be
  // made. An empty path and an empty phrase are refused as well.
  EXPECT_THROW(SecretBox::FromKeyFile(short_key), ESecretBox);
  EXPECT_THROW(SecretBox::FromKeyFile(blocked), ESecretBox);
  EXPECT_THROW(SecretBox::FromKeyFile(""), ESecretBox);
  EXPECT_THROW(SecretBox::FromPassphrase(""), ESecretBox);
}

// The key of an existing key file, or why there is none; no file is made.
TEST(SecretBox, ExistingKeyFileIsNeverCreated) {
  const std::string dir = FreshDir("existing_key");
  const std::string key = PathJoin(dir, "inst.chave");
  const std::string sealed = SecretBox::FromKeyFile(key).Seal("valor", kSenha);
  WriteFileBytes(PathJoin(dir, "curta.chave"), "123", FileMode::kOwnerOnly);
  WriteFileBytes(PathJoin(dir, "longa.chave"), std::string(33, 'k'), FileMode::kOwnerOnly);
  fs::create_directories(PathJoin(dir, "pasta.chave"));
  using P = SecretBox::KeyFileProblem;
  struct Case {
    const char* name;
    std::string file;
    bool opens;
    P problem;
    std::string why;
  };
  // Another user's link to the key itself: never followed.
  const std::string alheia = PathJoin(dir, "alheia.chave");
  // Only root can give files to uid 65534, so the link and foreign-file cases are added only then.
  const bool root = ::geteuid() == 0;
  // Another user's key file, a key by its size: never used.
  const std::string plantada = PathJoin(dir, "plantada.chave");
  if (root) {
    ASSERT_EQ(::symlink(key.c_str(), alheia.c_str()), 0);
    // lchown changes the owner of the link itself, not of the key it points to.
    ASSERT_EQ(::lchown(alheia.c_str(), 65534, 65534), 0);
    WriteFileBytes(plantada, ReadFileBytes(key), FileMode::kOwnerOnly);
    ASSERT_EQ(::chown(plantada.c_str(), 65534, 65534), 0);
  }
  // A 33-byte file fails like a 3-byte one, while a folder gives kUnreadable with the system's
  // error text in why.
  std::vector<Case> cases = {
      {"the key", key, true, P::kMissing, ""},
      {"missing", PathJoin(dir, "nenhuma.chave"), false, P::kMissing, ""},
      {"in a missing folder", PathJoin(dir, "nenhuma/inst.chave"), false, P::kMissing, ""},
      {"no name", "", false, P::kMissing, ""},
      {"too short", PathJoin(dir, "curta.chave"), false, P::kNotAKey, ""},
      {"too long", PathJoin(dir, "longa.chave"), false, P::kNotAKey, ""},
      {"a folder", PathJoin(dir, "pasta.chave"), false, P::kUnreadable, "Is a directory"},
  };
  // Takes the account name of uid 65534 when one exists, else the number, as the expected messages
  // contain.
  const std::string ninguem = ::getpwuid(65534) ? ::getpwuid(65534)->pw_name : "65534";
  if (root) {
    cases.push_back({"another user's link", alheia, false, P::kUnreadable,
                     "a ligação simbólica " + alheia + " é de outro usuário (" + ninguem +
                         ") e não é seguida"});
    // This file holds the real key yet fails with kForeign, with the owner's name in why.
    cases.push_back({"another user's key file", plantada, false, P::kForeign, ninguem});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status looks at a link itself. The comparison after the call therefore shows that
    // nothing was created or removed, links included.
    const bool existed = fs::exists(fs::symlink_status(c.file));
    // problem and why start at values no case expects, so each failure must write both; missing
    // files clear why to empty.
    P problem = P::kNotAKey;
    std::string why = "antes";
    const std::optional<SecretBox> box = SecretBox::FromExistingKeyFile(c.file, problem, why);
    ASSERT_EQ(box.has_value(), c.opens);
    if (box) {
      EXPECT_EQ(box->Open(sealed, kSenha), Bytes("valor"));
    } else {
      EXPECT_EQ(problem, c.problem);
      EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(c.file)), existed);
  }
}

// Another user's key file is never used: the key is had only where the
// caller seals nothing with the old one, and then it is the program's own,
// in its place.
TEST(SecretBox, KeyFileOfAnotherUserIsReplacedOnlyWhenAsked) {
  // Root is needed to give a file to another user, so other runs skip.
  if (::geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  const std::string dir = FreshDir("foreign_key");
  const std::string key = PathJoin(dir, "inst.chave");
  const std::string ninguem = ::getpwuid(65534) ? ::getpwuid(65534)->pw_name : "65534";
  const std::string planted(32, 'k');
  WriteFileBytes(key, planted, FileMode::kOwnerOnly);
  ASSERT_EQ(::chown(key.c_str(), 65534, 65534), 0);
  try {
    // Without a place for the old owner's name, the foreign key throws and the file keeps its
    // planted bytes.
    SecretBox::FromKeyFile(key);
    ADD_FAILURE() << "another user's key was used";
  } catch (const ESecretBox& e) {
    EXPECT_EQ(e.Message(), "O arquivo de chave " + key + " é de outro usuário (" + ninguem +
                               "), não do programa, e não é usado");
  }
  EXPECT_EQ(ReadFileBytes(key), planted);
  std::string replaced;
  // Given replaced, the call writes a fresh key of the program's own in that place and reports the
  // former owner's name.
  const std::string sealed = SecretBox::FromKeyFile(key, &replaced).Seal("valor", kSenha);
  EXPECT_EQ(replaced, ninguem);
  struct stat st {};
  // lstat checks the path itself: it must now be a regular, root-owned 0600 file with new bytes.
  ASSERT_EQ(::lstat(key.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFileBytes(key), planted);
  EXPECT_EQ(SecretBox::FromKeyFile(key).Open(sealed, kSenha), Bytes("valor"));
}

TEST(SecretBox, KeyFileTemporaryNames) {
  struct Case {
    const char* name;
    bool temporary;
  };
  // A temporary name is the key file's name, a dot and exactly twelve uppercase hex digits.
  // Lowercase, eleven or thirteen digits, a missing dot, another base name or a non-hex G all
  // fail.
  const Case cases[] = {
      {"inst.chave.0123456789AB", true},
      {"inst.chave.0123456789ab", false},
      {"inst.chave.0123456789A", false},
      {"inst.chave.0123456789ABC", false},
      {"inst.chave", false},
      {"inst.chaveX0123456789AB", false},
      {"outra.chave.0123456789AB", false},
      {"inst.chave.0123456789AG", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SecretBox::IsKeyFileTemporaryName(c.name, "inst.chave"), c.temporary) << c.name;
}

}  // namespace
}  // namespace vorn
