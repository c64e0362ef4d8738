/*
 * Turns the command line into a ServerConfig and answers account lookups from it. parse_arguments
 * walks argv once and writes each option straight into the config, so later options override or
 * add to earlier ones, and what is already stored stays there when it returns false. Numbers go
 * through parse_number, accounts through parse_account and faults through parse_fault, which the
 * control statements call too. What depends on the whole line, such as the TLS capability bit, the
 * certificate and key pair and the fallback root account, is settled after the loop.
 */
#include "config.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "protocol.h"

namespace testd {

// capabilities has no initializer in the struct, so it must get its value here; the other fields
// start from their own declarations.
ServerConfig::ServerConfig() : capabilities(kDefaultCapabilities) {}

namespace {

// Accepts decimal or 0x-prefixed hexadecimal and requires the whole text to be used up, so "12k"
// and "" fail, as does a value outside int64_t.
bool parse_number(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // std::from_chars does not recognise a 0x prefix even in base 16: it would read the 0 and stop
    // at the x. With the prefix gone, "0x1F" is read as "1F" and gives 31.
    text.remove_prefix(2);
    base = 16;
  }
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

// Splits at the first colon only, so "app:a:b" is user app with password a:b, and "app" alone has
// an empty password.
bool parse_account(std::string_view text, bool old_only, ServerConfig& config) {
  auto colon = text.find(':');
  Account a;
  a.user = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) a.password = std::string(text.substr(colon + 1));
  a.old_hash_only = old_only;
  if (a.user.empty()) return false;
  for (auto& existing : config.accounts) {
    if (existing.user == a.user) {
      // A repeated user replaces the earlier entry whole, old_hash_only included. This keeps names
      // unique, which matters because find_account stops at the first match.
      existing = a;
      return true;
    }
  }
  config.accounts.push_back(a);
  return true;
}

void usage() {
  std::cerr
      << "usage: quarn-testd [--port N] [--user NAME:PASSWORD]... [--old-user NAME:PASSWORD]...\n"
         "  [--db FILE] [--init-sql FILE]... [--database NAME]... [--version-text TEXT]\n"
         "  [--protocol-version N] [--capabilities N] [--clear-capabilities N] [--add-capabilities "
         "N]\n"
         "  [--greeting-tail N] [--charset N] [--max-allowed-packet N] [--fault FAULT]... "
         "[--latency-ms N]\n"
         "  [--slave-of HOST:PORT] [--slave-host HOST:PORT[:USER:PASSWORD]]...\n  [--port-file "
         "FILE] [--no-local-infile] [--ignore-shutdown] [--verbose] [--quiet]\n  "
         "[--exit-with-parent] [--ipv6]\n"
         "  [--tls] [--tls-cn NAME] [--tls-write-cert FILE] [--tls-cert FILE --tls-key FILE]\n"
         "  [--tls-client-ca FILE] [--tls-ciphers LIST] [--tls-stall] [--make-certificates DIR]\n"
         "See testserver/README.md.\n";
}

}  // namespace

// A successful call sets one field of f and leaves the rest, so several calls build up one plan; a
// failed call leaves f untouched.
bool parse_fault(std::string_view text, FaultPlan& f) {
  auto eq = text.find('=');
  std::string name(text.substr(0, eq));
  // CLOSE_AFTER_ROWS and close-after-rows both match. The FAULT statement relies on this, because
  // its keys arrive here in upper case.
  for (auto& c : name)
    c = (c == '_') ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int64_t value = 0;
  bool has_value = eq != std::string_view::npos;
  if (has_value && !parse_number(text.substr(eq + 1), value)) return false;
  if (name == "close-now") {
    f.close_now = true;
    return true;
  }
  if (name == "malformed") {
    f.malformed = true;
    return true;
  }
  // The two switches above work without a value; the faults below need one, and it may not be
  // negative because -1 is the "off" mark of several fields.
  if (!has_value || value < 0) return false;
  // Zero counts as armed for the fields that use -1 as "off", such as close_after_rows.
  // wrong-sequence=0 is stored as 1.
  if (name == "close-after-bytes")
    f.close_after_bytes = value;
  else if (name == "close-after-rows")
    f.close_after_rows = value;
  else if (name == "wrong-sequence")
    f.wrong_sequence_at = value == 0 ? 1 : value;
  else if (name == "stall-ms")
    f.stall_ms = value;
  else if (name == "silent-after")
    f.silent_after = value;
  else if (name == "trickle-ms")
    f.trickle_ms = value;
  else if (name == "oversized")
    f.oversized = value;
  else
    return false;
  return true;
}

// Parsing stops at the first bad argument, so the arguments behind it are not looked at and the
// final steps after the loop do not run.
bool parse_arguments(int argc, char** argv, ServerConfig& c) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inline_value = false;
    if (arg.rfind("--", 0) == 0) {
      // Only the first = splits, so --init-sql=a=b keeps "a=b" as its value. Cutting arg down to
      // the bare name lets the comparisons below serve both --port=3307 and --port 3307.
      auto eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inline_value = true;
      }
    }
    // Unless the value came inline, this moves i past the next argv element, so a branch must call
    // it only once; a second call would swallow another argument.
    auto need = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= argc) {
        std::cerr << "quarn-testd: " << arg << " needs a value\n";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // Calls need() itself, so a branch uses either this or need(), not both.
    auto number = [&](int64_t& out) -> bool {
      if (!need()) return false;
      if (!parse_number(value, out)) {
        std::cerr << "quarn-testd: bad number for " << arg << ": " << value << "\n";
        return false;
      }
      return true;
    };
    int64_t n = 0;
    if (arg == "--help" || arg == "-h") {
      usage();
      std::exit(0);
    } else if (arg == "--port") {
      if (!number(n) || n < 0 || n > 65535) return false;
      c.port = static_cast<int>(n);
    } else if (arg == "--user" || arg == "--old-user") {
      if (!need() || !parse_account(value, arg == "--old-user", c)) {
        std::cerr << "quarn-testd: bad account: " << value << "\n";
        return false;
      }
    } else if (arg == "--db") {
      if (!need()) return false;
      c.db_file = value;
    } else if (arg == "--init-sql") {
      if (!need()) return false;
      c.init_sql.push_back(value);
    } else if (arg == "--database") {
      if (!need()) return false;
      c.databases.push_back(value);
    } else if (arg == "--version-text") {
      if (!need()) return false;
      c.version = value;
    } else if (arg == "--protocol-version") {
      if (!number(n) || n < 0 || n > 255) return false;
      c.protocol_version = static_cast<int>(n);
    } else if (arg == "--capabilities") {
      if (!number(n)) return false;
      // Replaces the whole mask, while the next two options edit the current one, so order counts:
      // --capabilities 0 then --add-capabilities 1 leaves 1, the reverse leaves 0.
      c.capabilities = static_cast<uint32_t>(n);
    } else if (arg == "--clear-capabilities") {
      if (!number(n)) return false;
      c.capabilities &= ~static_cast<uint32_t>(n);
    } else if (arg == "--add-capabilities") {
      if (!number(n)) return false;
      c.capabilities |= static_cast<uint32_t>(n);
    } else if (arg == "--greeting-tail") {
      if (!number(n) || n < 0 || n > 44) return false;
      c.greeting_tail = static_cast<int>(n);
    } else if (arg == "--charset") {
      if (!number(n) || n < 1 || n > 255) return false;
      c.charset = static_cast<uint8_t>(n);
    } else if (arg == "--max-allowed-packet") {
      if (!number(n) || n < 1024) return false;
      c.max_allowed_packet = static_cast<uint64_t>(n);
    } else if (arg == "--latency-ms") {
      if (!number(n) || n < 0 || n > 60000) return false;
      c.latency_ms = n;
    } else if (arg == "--fault") {
      if (!need() || !parse_fault(value, c.faults)) {
        std::cerr << "quarn-testd: bad fault: " << value << "\n";
        return false;
      }
    } else if (arg == "--slave-host" || arg == "--slave-of") {
      if (!need()) return false;
      std::vector<std::string> parts;
      size_t start = 0, colon;
      // "db1:3307:repl:pw" becomes four parts. The piece after the last colon is added behind the
      // loop, so parts[0] exists even for an empty value.
      while ((colon = value.find(':', start)) != std::string::npos) {
        parts.push_back(value.substr(start, colon - start));
        start = colon + 1;
      }
      parts.push_back(value.substr(start));
      int64_t port = 0;
      // The size test comes first because parts[1] needs at least two parts. --slave-of takes
      // exactly two; --slave-host takes two or four, so a user without a password is refused.
      if (parts.size() < 2 || parts[0].empty() || !parse_number(parts[1], port) ||
          (arg == "--slave-of" && parts.size() != 2) || (parts.size() != 2 && parts.size() != 4)) {
        std::cerr << "quarn-testd: " << arg << " needs HOST:PORT"
                  << (arg == "--slave-host" ? "[:USER:PASSWORD]" : "") << "\n";
        return false;
      }
      if (arg == "--slave-of") {
        c.master_host = parts[0];
        c.master_port = static_cast<int>(port);
      } else {
        SlaveHost h;
        h.host = parts[0];
        h.port = static_cast<int>(port);
        if (parts.size() == 4) {
          h.user = parts[2];
          h.password = parts[3];
          h.with_credentials = true;
        }
        c.slave_hosts.push_back(h);
      }
    } else if (arg == "--tls") {
      c.tls = true;
    } else if (arg == "--tls-cert" || arg == "--tls-key" || arg == "--tls-cn" ||
               arg == "--tls-write-cert") {
      if (!need()) return false;
      // Each of these options turns TLS on by itself, without --tls. The conditional below selects
      // the field that receives the value.
      c.tls = true;
      (arg == "--tls-cert"  ? c.tls_cert
       : arg == "--tls-key" ? c.tls_key
       : arg == "--tls-cn"  ? c.tls_cn
                            : c.tls_write_cert) = value;
    } else if (arg == "--tls-client-ca" || arg == "--tls-ciphers") {
      if (!need()) return false;
      c.tls = true;
      (arg == "--tls-client-ca" ? c.tls_client_ca : c.tls_ciphers) = value;
    } else if (arg == "--tls-stall") {
      c.tls = c.tls_stall = true;
    } else if (arg == "--make-certificates") {
      if (!need()) return false;
      c.make_certificates = value;
    } else if (arg == "--shared-memory") {
      if (!need()) return false;
      c.shared_memory = value;
    } else if (arg == "--pipe") {
      if (!need()) return false;
      c.pipe_name = value;
    } else if (arg == "--port-file") {
      if (!need()) return false;
      c.port_file = value;
    } else if (arg == "--local-infile" || arg == "--no-local-infile") {
      c.local_infile = arg == "--local-infile";
    } else if (arg == "--ignore-shutdown") {
      c.ignore_shutdown = true;
    } else if (arg == "--verbose") {
      c.verbose = true;
    } else if (arg == "--quiet") {
      c.quiet = true;
    } else if (arg == "--ipv6") {
      c.ipv6 = true;
    } else if (arg == "--exit-with-parent") {
      c.exit_with_parent = true;
    } else {
      std::cerr << "quarn-testd: unknown argument: " << arg << "\n";
      usage();
      return false;
    }
  }
  // Done after the loop so that --capabilities or --clear-capabilities cannot drop the bit,
  // wherever they stand on the line.
  if (c.tls) c.capabilities |= CAP_SSL;
  if (c.tls_cert.empty() != c.tls_key.empty()) {
    std::cerr << "quarn-testd: --tls-cert and --tls-key go together\n";
    return false;
  }
  bool has_root = false;
  // A root account given on the command line is kept as it is; otherwise one with an empty
  // password is added.
  for (auto& a : c.accounts) has_root |= a.user == "root";
  if (!has_root) c.accounts.push_back({"root", "", false});
  return true;
}

// The match is case-sensitive. The result points into config.accounts, so it stays valid only
// until that vector changes; an unknown user gives null.
const Account* find_account(const ServerConfig& config, std::string_view user) {
  for (auto& a : config.accounts)
    if (a.user == user) return &a;
  return nullptr;
}

}  // namespace testd
