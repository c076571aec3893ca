#pragma once
// The mail account's password. It never stays in the job's shared mail settings and is never
// handed to a client: a script that names one has it kept as a secret value of the registry
// (readable by the service only), and a job that logs in to its mail server without one in its
// script uses the kept one. Call these with the service's own identity.

#include <string>

namespace qr::engine {

// Keeps the password; false when it cannot be stored.
bool keep_mail_password(const std::string& password);
// The kept password; empty when none is kept.
std::string kept_mail_password();

}  // namespace qr::engine
