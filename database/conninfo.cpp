#include "database/conninfo.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace uartburn::database {

namespace {

constexpr const char* Hidden = "***";

struct Slot {
  std::size_t at = 0;  // where a password's value begins in the string
  std::string written;
};

struct Redaction {
  std::string text;                  // the string, passwords shown as ***
  std::vector<std::string> secrets;  // the passwords it held, as written and as meant
  std::vector<Slot> slots;           // each password's value, as written
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsUri(const std::string& text) {
  const std::string lower = Lower(text.substr(0, 13));
  return lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void AddSecret(Redaction& r, const std::string& written, const std::string& meant) {
  if (!written.empty()) r.secrets.push_back(written);
  if (!meant.empty() && meant != written) r.secrets.push_back(meant);
}

// postgresql://user:secret@host/db?password=secret&sslmode=require
Redaction RedactUri(const std::string& uri) {
  Redaction r;
  const std::size_t schemeEnd = uri.find("://") + 3;
  const std::size_t query = uri.find('?', schemeEnd);
  const std::size_t beforeQuery = query == std::string::npos ? uri.size() : query;
  // The last '@' before the query ends the user info, whatever a careless password holds.
  const std::size_t at = uri.rfind('@', beforeQuery == 0 ? 0 : beforeQuery - 1);
  std::string head = uri.substr(0, beforeQuery);
  if (at != std::string::npos && at >= schemeEnd) {
    const std::size_t colon = uri.find(':', schemeEnd);
    if (colon != std::string::npos && colon < at) {
      const std::string secret = uri.substr(colon + 1, at - colon - 1);
      AddSecret(r, secret, PercentDecoded(secret));
      r.slots.push_back({colon + 1, secret});
      head = uri.substr(0, colon + 1) + Hidden + uri.substr(at, beforeQuery - at);
    }
  }
  r.text = head;
  if (query == std::string::npos) return r;
  r.text += '?';
  std::size_t pos = query + 1;
  bool first = true;
  while (pos <= uri.size()) {
    std::size_t end = uri.find('&', pos);
    if (end == std::string::npos) end = uri.size();
    const std::string param = uri.substr(pos, end - pos);
    const std::size_t equals = param.find('=');
    if (!first) r.text += '&';
    first = false;
    if (equals != std::string::npos &&
        Lower(PercentDecoded(param.substr(0, equals))) == "password") {
      const std::string secret = param.substr(equals + 1);
      AddSecret(r, secret, PercentDecoded(secret));
      r.slots.push_back({pos + equals + 1, secret});
      r.text += param.substr(0, equals + 1) + Hidden;
    } else {
      r.text += param;
    }
    pos = end + 1;
  }
  return r;
}

// host=db port=5432 password='it''s \' secret' dbname=uartburn
Redaction RedactKeywords(const std::string& text) {
  Redaction r;
  std::size_t i = 0;
  const auto space = [&](std::size_t at) {
    return at < text.size() && std::isspace(static_cast<unsigned char>(text[at]));
  };
  while (i < text.size()) {
    const std::size_t tokenStart = i;
    while (space(i)) ++i;
    std::size_t keyStart = i;
    while (i < text.size() && text[i] != '=' && !space(i)) ++i;
    const std::string key = text.substr(keyStart, i - keyStart);
    while (space(i)) ++i;
    if (key.empty() && i >= text.size()) {
      r.text += text.substr(tokenStart);
      break;
    }
    if (i >= text.size() || text[i] != '=') {
      // Not keyword=value: nothing after the first "password" is shown.
      const std::size_t found = Lower(text).find("password", tokenStart);
      r.text += found == std::string::npos
                    ? text.substr(tokenStart)
                    : text.substr(tokenStart, found - tokenStart) + "password=" + Hidden;
      if (found != std::string::npos) AddSecret(r, text.substr(found + 8), "");
      return r;
    }
    ++i;  // '='
    while (space(i)) ++i;
    const std::size_t valueStart = i;
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      ++i;
      while (i < text.size() && text[i] != '\'') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      if (i < text.size()) ++i;  // the closing quote
    } else {
      while (i < text.size() && !space(i)) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
    }
    const std::string written = text.substr(valueStart, i - valueStart);
    if (key == "password") {
      AddSecret(r, written, value);
      r.slots.push_back({valueStart, written});
      r.text += text.substr(tokenStart, valueStart - tokenStart) + Hidden;
    } else {
      r.text += text.substr(tokenStart, i - tokenStart);
    }
  }
  return r;
}

Redaction Redact(const std::string& conninfo) {
  return IsUri(conninfo) ? RedactUri(conninfo) : RedactKeywords(conninfo);
}

}  // namespace

std::optional<ChosenConninfo> ChooseConninfo(const std::optional<std::string>& option,
                                             const char* environment,
                                             const std::optional<std::string>& profile) {
  const auto chosen = [](const std::string& value, ConninfoSource source) {
    if (value.find_first_not_of(" \t\r\n") == std::string::npos) {
      throw std::invalid_argument(SourceName(source) +
                                  " is empty; give a connection string such as 'service=line3' or "
                                  "'host=db.line dbname=uartburn'");
    }
    return ChosenConninfo{value, source};
  };
  if (option) return chosen(*option, ConninfoSource::Option);
  if (environment) return chosen(environment, ConninfoSource::Environment);
  if (profile) return chosen(*profile, ConninfoSource::Profile);
  return std::nullopt;
}

std::string SourceName(ConninfoSource source) {
  switch (source) {
    case ConninfoSource::Option:
      return "--database";
    case ConninfoSource::Environment:
      return DatabaseVariable;
    case ConninfoSource::Profile:
      return "the profile's database key";
  }
  return "--database";
}

std::string RedactConninfo(const std::string& conninfo) {
  return Redact(conninfo).text;
}

std::string RestoreHiddenPassword(const std::string& edited, const std::string& given) {
  const Redaction before = Redact(given);
  if (before.slots.empty() || IsUri(edited) != IsUri(given)) return edited;
  const std::string& password = before.slots.front().written;
  const Redaction now = Redact(edited);
  std::string out = edited;
  for (auto slot = now.slots.rbegin(); slot != now.slots.rend(); ++slot) {
    if (slot->written == Hidden) out.replace(slot->at, slot->written.size(), password);
  }
  return out;
}

std::string RedactSecrets(const std::string& text, const std::string& conninfo) {
  std::vector<std::string> secrets = Redact(conninfo).secrets;
  // Longest first, so that a password that holds another is hidden whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out = text;
  for (const std::string& secret : secrets) {
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + 3)) {
      out.replace(at, secret.size(), Hidden);
    }
  }
  return out;
}

}  // namespace uartburn::database
