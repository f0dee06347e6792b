// SHA-256 of data fed in pieces, as lowercase hexadecimal (the system's libcrypto does the work).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace fero::packager {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(std::string_view bytes);
  std::string finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace fero::packager
