#ifndef VORN_PLATFORM_CRYPTO_SECRET_BOX_H_
#define VORN_PLATFORM_CRYPTO_SECRET_BOX_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

// The key of a SecretBox cannot be had (key file unreadable, not creatable
// or damaged; passphrase empty).
class ESecretBox : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ESecretBox"; }
};

// Seals small secrets (passwords, certificate data) for settings files with
// AES-256-GCM, so that whoever reads the file learns nothing of them and
// any change to a stored value is detected.
//
// The key is either an installation's own (32 random bytes in a key file
// readable by its owner only, created on first use), or derived from a
// passphrase with PBKDF2-HMAC-SHA256 and a random salt per value, so that
// installations configured with the same passphrase read each other's values.
//
// Each value is bound to what it is (its setting, say): the binding is
// authenticated with the value but not stored, so a sealed value copied over
// another setting does not open there. Values sealed before bindings existed
// still open, under any binding, so that older settings files keep working
// until they are sealed anew.
//
// A sealed value is base64 text without line breaks.
class SecretBox {
 public:
  // Raises ESecretBox when the key file cannot be read or created, or does
  // not hold a key. The key is durable at its name (a new one's file, then
  // its folder synced; the folder of one found, which a killed first use
  // may have left unsynced) before it is returned, for sealing: a power
  // loss never leaves values sealed with a key that is gone, and a folder
  // that cannot be synced raises. A key file that another
  // user made is never used: with `replaced`, for a caller that seals
  // nothing with the old one, the program's own key takes its place and
  // `replaced` gets its owner's name; without, it raises.
  static SecretBox FromKeyFile(const std::string& key_file, std::string* replaced = nullptr);
  // Why an existing key file gives no key.
  enum class KeyFileProblem { kMissing, kUnreadable, kNotAKey, kForeign };
  // The key of the key file, never creating one (values sealed with a lost
  // key must not meet a new one): nothing when it cannot be had, with why in
  // `problem` and, for kUnreadable, the system's reason in `why`. A file
  // that neither root nor the program's user made (told by the file read)
  // gives kForeign, its owner's name in `why`.
  static std::optional<SecretBox> FromExistingKeyFile(const std::string& key_file,
                                                      KeyFileProblem& problem, std::string& why);
  // Raises ESecretBox for an empty passphrase.
  static SecretBox FromPassphrase(std::string_view passphrase);

  // Raises ESecretBox when OpenSSL fails.
  std::string Seal(std::string_view plain, std::string_view binding) const;
  // The value sealed in `sealed`, or nothing when the text was not sealed by
  // a box with this key for this binding (another key, another kind of box,
  // another binding, damaged text).
  std::optional<Bytes> Open(std::string_view sealed, std::string_view binding) const;
  // The binding of a value kept in a settings file: its section and key.
  static std::string SettingBinding(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "]" + std::string(key);
  }
  // True when `text` has the form of a sealed value (of any key), so that a
  // value that fails to open can be told from one never sealed.
  static bool IsSealedForm(std::string_view text);
  // Whether `name` is one FromKeyFile gives a key before it has its name,
  // `key_name` being the key file's name: left only by a cut first use.
  static bool IsKeyFileTemporaryName(std::string_view name, std::string_view key_name);

 private:
  // The first byte of a sealed value. The unbound kinds are only read.
  enum class Kind : unsigned char {
    kKeyFileUnbound = 1,
    kPassphraseUnbound = 2,
    kKeyFile = 3,
    kPassphrase = 4,
  };
  SecretBox(Kind kind, Bytes material) : kind_(kind), material_(std::move(material)) {}
  // FromExistingKeyFile; `foreign_link` tells another user's link at the
  // name, whose message says what to do with it.
  static std::optional<SecretBox> ExistingKey(const std::string& key_file, KeyFileProblem& problem,
                                              std::string& why, bool& foreign_link);

  Kind kind_;
  Bytes material_;  // the key itself, or the passphrase
};

}  // namespace vorn

#endif  // VORN_PLATFORM_CRYPTO_SECRET_BOX_H_
