#include "product/cvsdb/location_text.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view kMask = "***";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding as libpq does it for URIs; an invalid escape stays as it is.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsUri(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// What a masking found: the text with the passwords replaced, and the passwords themselves (as
// written, and decoded) for masking them in other texts.
struct Masking {
    std::string text;
    std::vector<std::string> secrets;
};

void AddSecret(Masking& masking, std::string secret) {
    if (!secret.empty()) {
        masking.secrets.push_back(std::move(secret));
    }
}

Masking MaskUri(std::string_view uri) {
    Masking masking;
    const std::size_t start = uri.find("://") + 3;
    const std::size_t query = uri.find('?', start);
    const std::string_view beforeQuery = uri.substr(0, query);
    // The user part ends at the last '@' before the query; a password of it follows the first
    // ':' of that part. Masking from the first ':' on also covers an '@' or '/' that libpq would
    // read otherwise.
    const std::size_t at = beforeQuery.rfind('@');
    if (at != std::string_view::npos && at >= start) {
        const std::size_t colon = beforeQuery.find(':', start);
        if (colon != std::string_view::npos && colon < at) {
            const std::string_view secret = uri.substr(colon + 1, at - colon - 1);
            AddSecret(masking, std::string(secret));
            AddSecret(masking, PercentDecoded(secret));
            masking.text += uri.substr(0, colon + 1);
            masking.text += kMask;
            masking.text +=
                uri.substr(at, (query == std::string_view::npos ? uri.size() : query) - at);
        } else {
            masking.text += beforeQuery;
        }
    } else {
        masking.text += beforeQuery;
    }
    if (query == std::string_view::npos) {
        return masking;
    }
    // The query: key=value pairs separated by '&', keys percent-decoded as libpq reads them.
    masking.text += '?';
    std::size_t pos = query + 1;
    while (pos <= uri.size()) {
        std::size_t end = uri.find('&', pos);
        if (end == std::string_view::npos) {
            end = uri.size();
        }
        const std::string_view pair = uri.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        const std::string key = PercentDecoded(pair.substr(0, equals));
        if (equals != std::string_view::npos && key == "password") {
            const std::string_view secret = pair.substr(equals + 1);
            AddSecret(masking, std::string(secret));
            AddSecret(masking, PercentDecoded(secret));
            masking.text += pair.substr(0, equals + 1);
            masking.text += kMask;
        } else if (equals != std::string_view::npos && key == "dbname") {
            const std::string inner = PercentDecoded(pair.substr(equals + 1));
            const std::string masked = Cvsdb_MaskedLocation(inner);
            masking.text +=
                masked == inner ? pair : std::string(pair.substr(0, equals + 1)) + "***";
            if (masked != inner) {
                AddSecret(masking, std::string(pair.substr(equals + 1)));
                AddSecret(masking, inner);
            }
        } else {
            masking.text += pair;
        }
        if (end == uri.size()) {
            break;
        }
        masking.text += '&';
        pos = end + 1;
    }
    return masking;
}

// A libpq keyword string: keyword, optional blanks, '=', optional blanks, then a value that is
// either quoted ('...' with backslash escapes) or runs to the next blank (backslash escapes the
// next character). An unterminated quote runs to the end.
Masking MaskKeywords(std::string_view text) {
    Masking masking;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            masking.text += text[pos++];
            continue;
        }
        const std::size_t keyStart = pos;
        while (pos < text.size() && text[pos] != '=' && !IsBlank(text[pos])) {
            ++pos;
        }
        const std::string_view key = text.substr(keyStart, pos - keyStart);
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '=') {
            // Not a keyword: libpq refuses the string; keep the word (it holds no value).
            masking.text += text.substr(keyStart, pos - keyStart);
            continue;
        }
        ++pos;  // '='
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
        const std::size_t valueStart = pos;
        std::string value;
        if (pos < text.size() && text[pos] == '\'') {
            ++pos;
            while (pos < text.size() && text[pos] != '\'') {
                if (text[pos] == '\\' && pos + 1 < text.size()) {
                    ++pos;
                }
                value += text[pos++];
            }
            if (pos < text.size()) {
                ++pos;  // the closing quote
            }
        } else {
            while (pos < text.size() && !IsBlank(text[pos])) {
                if (text[pos] == '\\' && pos + 1 < text.size()) {
                    ++pos;
                }
                value += text[pos++];
            }
        }
        const std::string_view written = text.substr(valueStart, pos - valueStart);
        masking.text += text.substr(keyStart, valueStart - keyStart);
        bool secret = key == "password";
        if (!secret && key == "dbname" && Cvsdb_MaskedLocation(value) != value) {
            secret = true;  // libpq expands a connection string given as dbname
        }
        if (secret) {
            AddSecret(masking, std::string(written));
            AddSecret(masking, value);
            masking.text += kMask;
        } else {
            masking.text += written;
        }
    }
    return masking;
}

Masking MaskOf(std::string_view location) {
    const std::string trimmed = Cvsdb_TrimmedLocation(location);
    if (IsUri(trimmed)) {
        Masking masking = MaskUri(trimmed);
        return masking;
    }
    if (Cvsdb_IsConnectionString(trimmed) || trimmed.find('=') != std::string::npos) {
        return MaskKeywords(location);
    }
    return {std::string(location), {}};
}

}  // namespace

std::string Cvsdb_TrimmedLocation(std::string_view location) {
    std::size_t begin = 0;
    std::size_t end = location.size();
    while (begin < end && IsBlank(location[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(location[end - 1])) {
        --end;
    }
    return std::string(location.substr(begin, end - begin));
}

bool Cvsdb_IsConnectionString(std::string_view location) {
    for (std::string_view prefix :
         {"postgresql://", "postgres://", "host=", "hostaddr=", "dbname=", "service="}) {
        if (location.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::string Cvsdb_MaskedLocation(std::string_view location) {
    return MaskOf(location).text;
}

std::string Cvsdb_MaskedText(std::string_view text, std::string_view location) {
    std::string out(text);
    std::vector<std::string> secrets = MaskOf(location).secrets;
    // The longest first, so that a password that holds a shorter one is masked whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : secrets) {
        for (std::size_t at = out.find(secret); at != std::string::npos;
             at = out.find(secret, at + kMask.size())) {
            out.replace(at, secret.size(), kMask);
        }
    }
    return out;
}
