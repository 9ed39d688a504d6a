// Whether an integrated login has a Kerberos ticket to log in with.
#pragma once

namespace mq {

enum class KerberosTicket {
  kFound,     // the default credentials cache holds a ticket that has not expired
  kNotFound,  // no cache, an empty one, or only expired tickets
  kUnknown,   // the system has no Kerberos library to ask
};

// Asks the system's GSS-API library, as the driver will when it logs in, for the
// Kerberos credentials of the default cache ($KRB5CCNAME, else the configured one).
KerberosTicket FindKerberosTicket();

}  // namespace mq
