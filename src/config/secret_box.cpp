/*
 * Seals and opens setting values with libsodium's secretbox under a per-user key file. seal_text
 * loads the key, or makes one through make_key, and encrypts with a fresh random nonce. It returns
 * kSealedPrefix followed by URL-safe base64 of the nonce, the tag and the ciphertext. open_text
 * reverses each step, and it needs the key file to exist already. sodium_init runs before any
 * libsodium call, and the key is wiped from the stack after use.
 */
#include "config/secret_box.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/home_folder.h"

namespace velmora {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Accepts the file only when it opens without following a symlink, is a regular file and is
// exactly the key's size, so a short or oversized file never yields a key.
bool read_key(const std::string& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(key.size()) &&
              ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    return ok;
}

// Writes a new key under a temporary name and links it into place, so that two programs starting at once agree
// on one key and no half-written key is ever read.
bool make_key(const std::string& path, Key& key) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A failure here is not checked: mkstemp then fails in the missing folder and the call returns
    // false.
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    std::string temporary = (folder / "secret.key.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    randombytes_buf(key.data(), key.size());
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // link, unlike rename, fails with EEXIST when the name is taken, so the first program's key
    // wins and this one adopts it.
    if (ok && ::link(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        if (errno == EEXIST) ok = read_key(path, key);  // another program made it first
    }
    ::unlink(temporary.c_str());
    return ok;
}

bool ready() { return sodium_init() >= 0; }

}  // namespace

std::string secret_key_path() { return config_home() + "/velmora/secret.key"; }

std::optional<std::string> seal_text(std::string_view text) {
    if (text.empty()) return std::string();
    if (!ready()) return std::nullopt;
    Key key{};
    const std::string path = secret_key_path();
    if (!read_key(path, key) && !make_key(path, key)) return std::nullopt;

    // Example: a 5-byte text gives 24 nonce bytes, 16 tag bytes and 5 cipher bytes, 45 in all; the
    // nonce leads and the sealed part follows it.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());

    std::string encoded(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), nonce, box.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length counts a terminating NUL, which is cut off here.
    encoded.resize(encoded.find('\0'));
    return std::string(kSealedPrefix) + encoded;
}

std::optional<std::string> open_text(std::string_view value) {
    // A value without the prefix passes through unchanged, so plain values written by hand keep
    // working.
    if (!value.starts_with(kSealedPrefix)) return std::string(value);
    value.remove_prefix(kSealedPrefix.size());
    if (!ready()) return std::nullopt;
    // Base64 decodes to fewer bytes than it has characters, so the text's length is room enough.
    std::string box(value.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), value.data(), value.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    Key key{};
    if (!read_key(secret_key_path(), key)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    const std::size_t sealed = length - crypto_secretbox_NONCEBYTES;
    std::string text(sealed - crypto_secretbox_MACBYTES, '\0');
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(text.data()),
                                                   nonce + crypto_secretbox_NONCEBYTES, sealed, nonce, key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    if (!opened) return std::nullopt;
    return text;
}

}  // namespace velmora
