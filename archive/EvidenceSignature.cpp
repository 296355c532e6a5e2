/*
 * Signs a text with an Ed25519 key and checks texts signed that way. The private key lives in a
 * PEM file, read through one helper that accepts no other key type, or generated when the path
 * does not exist. Signing appends the public key in hex, then a Base64 signature over everything
 * before the signature line, key line included. The check undoes this from the end of the text
 * backwards and needs no key file, because it verifies with the key the text carries.
 */
#include "archive/EvidenceSignature.h"

#include "archive/Sha256.h"
#include "common/FileDescriptor.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

constexpr std::size_t KeyBytes = 32;
constexpr std::size_t SignatureBytes = 64;

// Only lower-case digits pass, and an odd length gives nothing. An empty text gives an empty
// vector, so the caller still has to compare the size with KeyBytes.
std::optional<std::vector<unsigned char>> FromHex(const std::string& text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

std::string Base64(const unsigned char* bytes, std::size_t size)
{
    // EVP_EncodeBlock writes a NUL after the text, hence the extra byte: 64 bytes need 4 * 22 = 88
    // characters, so 89 are allotted and the resize drops the last.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::optional<std::vector<unsigned char>> FromBase64(const std::string& text, std::size_t expected)
{
    // For 64 bytes only a text of exactly 88 characters passes, so the multiple of four that the
    // decoder needs is settled here too.
    if (text.size() != 4 * ((expected + 2) / 3))
        return std::nullopt;
    // The decoder writes three bytes for each four characters, padding included: 88 characters
    // fill 66 bytes, of which the caller wants 64.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    if (EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) < 0)
        return std::nullopt;
    bytes.resize(expected); // the block's padding decodes to zeros
    return bytes;
}

EVP_PKEY* ReadKey(const std::string& path, std::string& error)
{
    RegularFile file = OpenRegularFile(path, O_RDONLY, FinalLink::Refuse);
    if (!file) {
        error = file.Error ? std::strerror(file.Error) : "not a regular file";
        return nullptr;
    }
    std::FILE* in = ::fdopen(file.Fd.Get(), "r");
    if (!in) {
        error = std::strerror(errno);
        return nullptr;
    }
    file.Fd.Release(); // the stream owns it now
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    // EVP_PKEY_free accepts null, so a file that did not parse and a key of another type share
    // this exit.
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        error = "it holds no Ed25519 private key";
        return nullptr;
    }
    return key;
}

} // namespace

// Takes ownership of the key, which the destructor frees. publicHex_ stays empty if the raw key
// cannot be had.
EvidenceKey::EvidenceKey(void* key) : key_(key)
{
    unsigned char raw[KeyBytes];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &size) == 1 && size == KeyBytes)
        publicHex_ = HexOf(raw, size);
}

EvidenceKey::~EvidenceKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::shared_ptr<const EvidenceKey> EvidenceKey::Load(const std::string& path, std::string& error)
{
    EVP_PKEY* key = ReadKey(path, error);
    if (!key)
        return nullptr;
    return std::shared_ptr<const EvidenceKey>(new EvidenceKey(key));
}

std::shared_ptr<const EvidenceKey> EvidenceKey::LoadOrCreate(const std::string& path, std::string& error)
{
    // Only ENOENT leads to a new key. Any other failure, such as a directory that may not be
    // searched, goes to Load, which reports the reason.
    if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT)
        return Load(path, error);
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) {
        error = "no key could be made";
        return nullptr;
    }
    // Made whole under another name, then put in place: never half a key, never over another's.
    const std::string temporary = path + ".new";
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    std::FILE* out = fd ? ::fdopen(fd.Get(), "w") : nullptr;
    if (!out) {
        error = std::strerror(errno);
        EVP_PKEY_free(key);
        return nullptr;
    }
    fd.Release();
    // Flushed and synced before the link below, so the final name is never given to a key whose
    // bytes have not been written out.
    const bool written = PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                         std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    std::fclose(out);
    // link fails with EEXIST when the path is already there, where rename would replace that key.
    if (!written || ::link(temporary.c_str(), path.c_str()) != 0) {
        // Kept now because unlink and the free may change errno. It is 0 after a failed write, so
        // that case never goes on to Load.
        const int linkError = written ? errno : 0;
        error = written ? std::strerror(linkError) : "the key could not be written";
        ::unlink(temporary.c_str());
        EVP_PKEY_free(key);
        // Another archive made it meanwhile: that one is the key.
        return linkError == EEXIST ? Load(path, error) : nullptr;
    }
    ::unlink(temporary.c_str());
    return std::shared_ptr<const EvidenceKey>(new EvidenceKey(key));
}

// The text should end with a line break: the check looks for the key line only after one.
std::string EvidenceKey::Signed(const std::string& text) const
{
    std::string message = text + EvidenceKeyLine + publicHex_ + "\n";
    unsigned char signature[SignatureBytes];
    std::size_t size = sizeof signature;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing and takes the message in
    // one call.
    const bool ok = context &&
                    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                    EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                                   message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return text; // unsigned: the check says so
    return message + EvidenceSignatureLine + Base64(signature, size) + "\n";
}

// Valid means that the text matches the key named inside it; whose key that is, the caller learns
// by comparing PublicHex with one it knows.
SignatureCheck CheckEvidenceSignature(const std::string& evidence)
{
    SignatureCheck check;
    const std::string mark = std::string("\n") + EvidenceSignatureLine;
    const auto at = evidence.rfind(mark);
    if (at == std::string::npos)
        return check;
    // The line break before the mark stays in, since Signed put it into the message:
    // "a\ned25519-key K\n" is what was signed, up to and including the break after K.
    check.Signed = evidence.substr(0, at + 1);
    std::string line = evidence.substr(at + mark.size());
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    const std::string keyMark = std::string("\n") + EvidenceKeyLine;
    const auto keyAt = check.Signed.rfind(keyMark);
    if (keyAt == std::string::npos)
        return check;
    // Takes everything up to the signature line, so a further line in between lands in PublicHex
    // and fails as hex.
    check.PublicHex = check.Signed.substr(keyAt + keyMark.size());
    if (!check.PublicHex.empty() && check.PublicHex.back() == '\n')
        check.PublicHex.pop_back();
    // Set before decoding: a malformed key or signature is reported as found but not valid.
    check.Found = true;
    const auto raw = FromHex(check.PublicHex);
    const auto signature = FromBase64(line, SignatureBytes);
    if (!raw || raw->size() != KeyBytes || !signature)
        return check;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    check.Valid = key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(context, signature->data(), signature->size(),
                                   reinterpret_cast<const unsigned char*>(check.Signed.data()),
                                   check.Signed.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return check;
}

} // namespace kalvo
