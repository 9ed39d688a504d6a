// FindKerberosTicket against credentials caches laid out in the MIT file format.
#include "platform/kerberos_ticket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace mq {
namespace {

// Big-endian whatever the host's byte order: the shifts run 24, 16, 8, 0, so 18 is written as 00
// 00 00 12 in hex.
void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
void PutData(std::string& out, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  out += data;
}
// The count covers the components only, not the realm written between it and them: {"krbtgt",
// "EXAMPLE.COM"} gives 2, then three strings.
std::string Principal(std::initializer_list<const char*> components) {
  std::string out;
  Put32(out, 1);  // KRB5_NT_PRINCIPAL
  Put32(out, static_cast<uint32_t>(components.size()));
  PutData(out, "EXAMPLE.COM");
  for (const char* c : components) PutData(out, c);
  return out;
}

// A version 4 file cache of user@EXAMPLE.COM; with a ticket-granting ticket that ends
// endsIn seconds from now.
std::string CacheFile(std::optional<int> endsIn) {
  std::string out("\x05\x04", 2);
  Put16(out, 0);  // no header tags
  out += Principal({"user"});
  // Ending right after the default principal leaves a well-formed cache that holds no credentials.
  if (!endsIn) return out;
  out += Principal({"user"}) + Principal({"krbtgt", "EXAMPLE.COM"});
  Put16(out, 18);  // aes256-cts key
  PutData(out, std::string(32, '\0'));
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  // Authentication, start, end and renewal times, in that order. A negative endsIn wraps in
  // unsigned arithmetic and still lands in the past: -3600 gives an end one hour ago.
  for (uint32_t t : {now - 60, now - 60, now + *endsIn, 0u}) Put32(out, t);
  out.push_back('\0');  // not a session-key ticket
  Put32(out, 0);        // flags
  Put32(out, 0);        // addresses
  Put32(out, 0);        // authorization data
  PutData(out, std::string("\x61\x03\x02\x01\x05", 5));
  PutData(out, "");
  return out;
}

class KerberosTicketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied, since a later setenv may invalidate the pointer getenv returned; left empty when the
    // variable was unset, so that TearDown unsets it again.
    if (const char* v = std::getenv("KRB5CCNAME")) saved_ = v;
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("kerberos_ticket_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("KRB5CCNAME", saved_->c_str(), 1);
    else
      ::unsetenv("KRB5CCNAME");
    std::filesystem::remove_all(dir_);
  }
  KerberosTicket FindWithCache(const std::optional<std::string>& bytes) {
    const std::filesystem::path path = dir_ / "cache";
    // Without this, a case with no bytes would find the cache of the call before it.
    std::filesystem::remove(path);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the library reads them.
    if (bytes) std::ofstream(path, std::ios::binary) << *bytes;
    ::setenv("KRB5CCNAME", ("FILE:" + path.string()).c_str(), 1);
    return FindKerberosTicket();
  }

 private:
  std::optional<std::string> saved_;
  std::filesystem::path dir_;
};

TEST_F(KerberosTicketTest, OnlyATicketThatHasNotExpiredIsFound) {
  // kUnknown does not depend on the cache, so one call without a cache file settles whether the
  // cases can run.
  if (FindWithCache(std::nullopt) == KerberosTicket::kUnknown)
    GTEST_SKIP() << "no GSS-API library (libgssapi_krb5.so.2) on this machine";
  struct Case {
    const char* what;
    std::optional<std::string> cache;
    KerberosTicket expected;
  };
  const Case cases[] = {
      {"no cache", std::nullopt, KerberosTicket::kNotFound},
      {"a cache without tickets", CacheFile(std::nullopt), KerberosTicket::kNotFound},
      {"an expired ticket", CacheFile(-3600), KerberosTicket::kNotFound},
      {"a ticket for an hour", CacheFile(3600), KerberosTicket::kFound},
  };
  for (const Case& c : cases) EXPECT_EQ(FindWithCache(c.cache), c.expected) << c.what;
}

}  // namespace
}  // namespace mq
