#include "platform/kerberos_ticket.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>

namespace mq {
namespace {

// The few GSS-API types the question needs (RFC 2744's C binding). The library is
// loaded when asked: the driver brings it along, and without it nothing here needs it.
using OmUint32 = uint32_t;
struct GssOid {
  OmUint32 length;
  void* elements;
};
struct GssOidSet {
  size_t count;
  GssOid* elements;
};
using AcquireCred = OmUint32 (*)(OmUint32* minor, void* name, OmUint32 timeWanted, GssOidSet* mechanisms,
                                 int usage, void** credential, GssOidSet** actualMechanisms, OmUint32* timeLeft);
using ReleaseCred = OmUint32 (*)(OmUint32* minor, void** credential);

constexpr int kInitiate = 1;  // GSS_C_INITIATE

}  // namespace

KerberosTicket FindKerberosTicket() {
  // Loaded once and kept: the Kerberos libraries keep per-thread error texts that an unloaded
  // library could no longer free, and the driver loads the same library for its logins anyway.
  static void* const library = ::dlopen("libgssapi_krb5.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return KerberosTicket::kUnknown;
  auto acquire = reinterpret_cast<AcquireCred>(::dlsym(library, "gss_acquire_cred"));
  auto release = reinterpret_cast<ReleaseCred>(::dlsym(library, "gss_release_cred"));
  KerberosTicket found = KerberosTicket::kUnknown;
  if (acquire != nullptr && release != nullptr) {
    // 1.2.840.113554.1.2.2, the Kerberos 5 mechanism.
    static unsigned char krb5[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x12, 0x01, 0x02, 0x02};
    GssOid mechanism{sizeof krb5, krb5};
    GssOidSet mechanisms{1, &mechanism};
    OmUint32 minor = 0, timeLeft = 0;
    void* credential = nullptr;
    OmUint32 major = acquire(&minor, nullptr, 0, &mechanisms, kInitiate, &credential, nullptr, &timeLeft);
    // An expired ticket is still acquired, with no time left.
    found = major == 0 && timeLeft > 0 ? KerberosTicket::kFound : KerberosTicket::kNotFound;
    if (credential != nullptr) release(&minor, &credential);
  }
  return found;
}

}  // namespace mq
