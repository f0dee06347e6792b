/*
 * Computes SHA-256 through OpenSSL's EVP interface: the constructor creates and initializes a
 * digest context owned by Context, add feeds bytes in any number of pieces, and finish ends the
 * digest and returns it as lowercase hexadecimal.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace fero::packager {

struct Sha256::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (!context_->digest || EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()); }

// Each byte becomes two digits, high half first; e.g. 0x3A gives "3a", and the 32 bytes of SHA-256
// give 64 characters.
std::string Sha256::finish() {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->digest, hash, &length);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(digits[hash[i] >> 4]);
    text.push_back(digits[hash[i] & 15]);
  }
  return text;
}

}  // namespace fero::packager
