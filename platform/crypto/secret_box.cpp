#include "platform/crypto/secret_box.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/files.h"
#include "platform/base/path_walk.h"
#include "platform/base/text.h"
#include "platform/base/trust.h"

namespace vorn {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kSaltSize = 16;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// PBKDF2-HMAC-SHA256 work factor recommended for stored passwords.
constexpr int kIterations = 600000;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* U(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

Bytes RandomBytes(size_t n) {
  Bytes out(n, '\0');
  if (RAND_bytes(U(out), static_cast<int>(n)) != 1)
    throw ESecretBox("Falha ao gerar números aleatórios para a chave de segredos.");
  return out;
}

Bytes DeriveKey(const Bytes& passphrase, const Bytes& salt) {
  Bytes key(kKeySize, '\0');
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), U(salt),
                        static_cast<int>(salt.size()), kIterations, EVP_sha256(),
                        static_cast<int>(key.size()), U(key)) != 1)
    throw ESecretBox("Falha ao derivar a chave de segredos.");
  return key;
}

// The key's name before it has the key file's: that name, a dot and these
// many upper-case hexadecimal digits.
constexpr size_t kTemporaryBytes = 6;

// A key seals nothing before its name is durable: a power loss between
// would keep the sealed values and lose the key. One found there may be a
// killed first use's, never synced.
void SyncKeyFolder(const std::string& path, bool made) {
  const std::string folder = ExtractFileDir(path);
  const int error = SyncFolderError(folder.empty() ? "." : folder);
  if (error == 0) return;
  // Never used unconfirmed by a later call either; one found stays.
  if (made) DeleteFile(path);
  throw ESecretBox("Não foi possível criar o arquivo de chave: " + path + " (a gravação na pasta " +
                   folder + " não pôde ser confirmada (" + std::strerror(error) + "))");
}

// What to do with another user's link at the key file's name.
constexpr char kRemoveLink[] = ": remova-a com esse usuário ou com o root";

// Writes a fresh key whole and synced under a name of its own, then moves
// it to its name, never over another: a concurrent first use never sees a
// half-written key, and the loser of a race keeps the winner's key. With
// `foreign` (the owner of another user's file there) it takes that file's
// place instead, the entry at the name replaced, never followed. Through
// the walk, as any file: another user's link is never followed.
void CreateKeyFile(const std::string& path, const std::string* foreign) {
  const std::string folder = ExtractFileDir(path);
  if (!folder.empty() && !ForceDirectories(folder))
    throw ESecretBox("Não foi possível criar a pasta do arquivo de chave: " + folder);
  Bytes key = RandomBytes(kKeySize);
  const std::string tmp = foreign ? path : path + "." + BytesToHex(RandomBytes(kTemporaryBytes));
  try {
    WriteFileBytes(tmp, key, FileMode::kOwnerOnly);
  } catch (const EFileError& e) {
    OPENSSL_cleanse(key.data(), key.size());
    if (foreign)
      throw ESecretBox("O arquivo de chave " + path + " é de outro usuário (" + *foreign +
                       "), não do programa, e não pôde ser trocado pela chave do programa (" +
                       std::strerror(e.ErrorNumber()) +
                       "): remova-o com esse usuário ou com o root");
    throw ESecretBox("Não foi possível gravar o arquivo de chave: " + path + " (" +
                     std::strerror(e.ErrorNumber()) + ")");
  }
  OPENSSL_cleanse(key.data(), key.size());
  if (foreign) return SyncKeyFolder(path, true);
  const std::string error = MoveFileNoReplace(tmp, path);
  if (error.empty()) return SyncKeyFolder(path, true);
  DeleteFile(tmp);
  if (FileExists(path)) return;
  // Another user's link at the name, leading nowhere: said as the walk says
  // it.
  FileOwner owner;
  if (EntryKindOf(path) == EntryKind::kLink && FileOwnerOf(path, owner) &&
      !MadeByProgramOrRoot(owner))
    throw ESecretBox("Não foi possível criar o arquivo de chave: " + path +
                     " (a ligação simbólica " + path + " é de outro usuário (" +
                     walk::UserName(owner.uid) + ") e não é seguida)" + kRemoveLink);
  throw ESecretBox("Não foi possível criar o arquivo de chave: " + path + " (" + error + ")");
}

std::string ForeignKeyMessage(const std::string& key_file, const std::string& owner) {
  return "O arquivo de chave " + key_file + " é de outro usuário (" + owner +
         "), não do programa, e não é usado";
}

}  // namespace

SecretBox SecretBox::FromKeyFile(const std::string& key_file, std::string* replaced) {
  if (key_file.empty()) throw ESecretBox("Arquivo de chave de segredos não informado.");
  KeyFileProblem problem = KeyFileProblem::kMissing;
  std::string why;
  bool link = false;
  std::optional<SecretBox> box = ExistingKey(key_file, problem, why, link);
  if (box) {
    SyncKeyFolder(key_file, false);
    return std::move(*box);
  }
  const auto unreadable = [&] {
    return ESecretBox("Não foi possível ler o arquivo de chave: " + key_file +
                      (why.empty() ? std::string() : " (" + why + ")") + (link ? kRemoveLink : ""));
  };
  switch (problem) {
    case KeyFileProblem::kMissing:
      CreateKeyFile(key_file, nullptr);
      break;
    case KeyFileProblem::kForeign:
      if (!replaced) throw ESecretBox(ForeignKeyMessage(key_file, why));
      CreateKeyFile(key_file, &why);
      *replaced = why;
      break;
    case KeyFileProblem::kNotAKey:
      throw ESecretBox("Arquivo de chave inválido: " + key_file);
    case KeyFileProblem::kUnreadable:
      // Never made in its place: another user's link is said, not replaced.
      throw unreadable();
  }
  box = ExistingKey(key_file, problem, why, link);
  if (box) return std::move(*box);
  if (problem == KeyFileProblem::kNotAKey)
    throw ESecretBox("Arquivo de chave inválido: " + key_file);
  if (problem == KeyFileProblem::kForeign) throw ESecretBox(ForeignKeyMessage(key_file, why));
  throw unreadable();
}

std::optional<SecretBox> SecretBox::FromExistingKeyFile(const std::string& key_file,
                                                        KeyFileProblem& problem, std::string& why) {
  bool link = false;
  return ExistingKey(key_file, problem, why, link);
}

std::optional<SecretBox> SecretBox::ExistingKey(const std::string& key_file,
                                                KeyFileProblem& problem, std::string& why,
                                                bool& foreign_link) {
  why.clear();
  problem = KeyFileProblem::kMissing;
  foreign_link = false;
  if (key_file.empty()) return std::nullopt;
  // One byte past a key tells a longer file. Read through the walk, as any
  // file: another user's link is never followed.
  Bytes key;
  FileOwner owner;
  try {
    key = ReadFileStart(key_file, kKeySize + 1, owner);
  } catch (const EFileNotRegular&) {
    // A FIFO or a device: never a key, and never waited on.
    problem = KeyFileProblem::kNotAKey;
    return std::nullopt;
  } catch (const EForeignLink& e) {
    // Said as the walk says it: whose link, never followed.
    problem = KeyFileProblem::kUnreadable;
    why = FileErrorReason(e);
    foreign_link = true;
    return std::nullopt;
  } catch (const EFileError& e) {
    const int error = e.ErrorNumber();
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    problem = KeyFileProblem::kUnreadable;
    why = std::strerror(error);
    return std::nullopt;
  }
  // Whoever may write the folder could have put it there: its key may be
  // theirs. Told by the file read, not by a look at the name.
  if (!MadeByProgramOrRoot(owner)) {
    OPENSSL_cleanse(key.data(), key.size());
    problem = KeyFileProblem::kForeign;
    why = walk::UserName(owner.uid);
    return std::nullopt;
  }
  // A key file made readable by others (copied, or from an older version) is
  // narrowed to its owner, as the settings whose passwords it unseals are.
  NarrowToOwner(key_file);
  if (key.size() != kKeySize) {
    problem = KeyFileProblem::kNotAKey;
    OPENSSL_cleanse(key.data(), key.size());
    return std::nullopt;
  }
  return SecretBox(Kind::kKeyFile, std::move(key));
}

bool SecretBox::IsKeyFileTemporaryName(std::string_view name, std::string_view key_name) {
  if (key_name.empty() || name.size() != key_name.size() + 1 + 2 * kTemporaryBytes ||
      !name.starts_with(key_name) || name[key_name.size()] != '.')
    return false;
  for (char c : name.substr(key_name.size() + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

SecretBox SecretBox::FromPassphrase(std::string_view passphrase) {
  if (passphrase.empty()) throw ESecretBox("Chave de segredos vazia.");
  return SecretBox(Kind::kPassphrase, Bytes(passphrase));
}

// Layout: kind byte, salt (passphrase boxes only), nonce, cipher text, tag.
// The kind byte and the binding are authenticated too (unbound kinds: the
// kind byte only).
std::string SecretBox::Seal(std::string_view plain, std::string_view binding) const {
  Bytes out(1, static_cast<char>(kind_));
  Bytes key = material_;
  if (kind_ == Kind::kPassphrase) {
    const Bytes salt = RandomBytes(kSaltSize);
    key = DeriveKey(material_, salt);
    out += salt;
  }
  const Bytes nonce = RandomBytes(kNonceSize);
  out += nonce;

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  Bytes cipher(plain.size(), '\0');
  Bytes tag(kTagSize, '\0');
  int len = 0;
  unsigned char fin[16];
  const std::string aad = out.substr(0, 1) + std::string(binding);
  bool ok = ctx &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) == 1;
  if (ok && !plain.empty())
    ok = EVP_EncryptUpdate(ctx.get(), U(cipher), &len,
                           reinterpret_cast<const unsigned char*>(plain.data()),
                           static_cast<int>(plain.size())) == 1;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), fin, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, U(tag)) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) throw ESecretBox("Falha ao cifrar o segredo.");
  return EncodeBase64(out + cipher + tag);
}

bool SecretBox::IsSealedForm(std::string_view text) {
  if (!IsBase64(text)) return false;
  Bytes data;
  try {
    data = DecodeBase64(text);
  } catch (const Exception&) {
    return false;
  }
  if (data.empty()) return false;
  const auto kind = static_cast<Kind>(data[0]);
  const bool passphrase = kind == Kind::kPassphrase || kind == Kind::kPassphraseUnbound;
  if (!passphrase && kind != Kind::kKeyFile && kind != Kind::kKeyFileUnbound) return false;
  const size_t head = 1 + (passphrase ? kSaltSize : 0) + kNonceSize;
  return data.size() >= head + kTagSize;
}

std::optional<Bytes> SecretBox::Open(std::string_view sealed, std::string_view binding) const {
  if (!IsBase64(sealed)) return std::nullopt;
  Bytes data;
  try {
    data = DecodeBase64(sealed);
  } catch (const Exception&) {
    return std::nullopt;
  }
  const size_t head = 1 + (kind_ == Kind::kPassphrase ? kSaltSize : 0) + kNonceSize;
  const Kind unbound =
      kind_ == Kind::kPassphrase ? Kind::kPassphraseUnbound : Kind::kKeyFileUnbound;
  if (data.size() < head + kTagSize) return std::nullopt;
  const bool bound = data[0] == static_cast<char>(kind_);
  if (!bound && data[0] != static_cast<char>(unbound)) return std::nullopt;

  Bytes key = material_;
  if (kind_ == Kind::kPassphrase) key = DeriveKey(material_, data.substr(1, kSaltSize));
  const Bytes nonce = data.substr(head - kNonceSize, kNonceSize);
  Bytes cipher = data.substr(head, data.size() - head - kTagSize);
  Bytes tag = data.substr(data.size() - kTagSize);

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  Bytes plain(cipher.size(), '\0');
  int len = 0;
  unsigned char fin[16];
  const std::string aad = data.substr(0, 1) + (bound ? std::string(binding) : std::string());
  bool ok = ctx &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) == 1;
  if (ok && !cipher.empty())
    ok = EVP_DecryptUpdate(ctx.get(), U(plain), &len, U(cipher), static_cast<int>(cipher.size())) ==
         1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, U(tag)) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), fin, &len) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace vorn
