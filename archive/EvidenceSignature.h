#pragma once
// D123: the archive signs each clip's evidence with an Ed25519 key of its own
// (libcrypto), kept in a file of mode 0600 that the archive makes at its
// first start; the public key is shown on the archive's pages and by
// `kalvorec --evidence-key`. The signature's lines end the evidence:
//
//   ed25519-key HEX          the public key, 32 bytes
//   ed25519-signature BASE64 over every byte before this line
//
// Whoever holds the clip, its evidence and the archive's public key can check
// them with `kalvorec --verify` or with openssl alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kalvo {

inline constexpr const char* EvidenceKeyLine = "ed25519-key ";
inline constexpr const char* EvidenceSignatureLine = "ed25519-signature ";

// "<log base> evidence.key", beside the day logs of the archive's first station.
inline std::string EvidenceKeyPathFor(const std::string& logBasePath)
{
    return logBasePath + " evidence.key";
}

class EvidenceKey {
public:
    // The key in the file, or a new one written there when there is no file;
    // none, with the reason, for a file that holds no key or cannot be made.
    static std::shared_ptr<const EvidenceKey> LoadOrCreate(const std::string& path, std::string& error);
    // The key in the file, or none, with the reason.
    static std::shared_ptr<const EvidenceKey> Load(const std::string& path, std::string& error);
    ~EvidenceKey();
    EvidenceKey(const EvidenceKey&) = delete;
    EvidenceKey& operator=(const EvidenceKey&) = delete;

    const std::string& PublicHex() const { return publicHex_; }
    // text with the signature's two lines after it.
    std::string Signed(const std::string& text) const;

private:
    explicit EvidenceKey(void* key);
    void* key_; // EVP_PKEY
    std::string publicHex_;
};

struct SignatureCheck {
    bool Found = false; // the evidence ends with the signature's lines
    bool Valid = false; // they sign what comes before them
    std::string PublicHex;
    std::string Signed; // the text they sign
};
SignatureCheck CheckEvidenceSignature(const std::string& evidence);

} // namespace kalvo
