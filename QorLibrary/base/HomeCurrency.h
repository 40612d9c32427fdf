#pragma once
// The library's home currency: the scale of every stored amount and its texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qor {

namespace HomeCurrency {

inline constexpr std::string_view defaultsKey = "homeCurrency";
inline constexpr std::string_view custodyEventType = "home_currency";
inline constexpr std::int64_t amountLimit = 999'999'999'999'999;

// The platform's common ISO 4217 codes and their decimals (CLDR data through ICU).
const std::set<std::string>& knownCodes();
const std::unordered_map<std::string, int>& decimalsTable();

// The user default "homeCurrency" is read through this reader (the application
// installs one over its settings); without one there is no stored default.
void setDefaultsReader(std::function<std::optional<std::string>()> reader);

// The default code: the stored default when it is a known code, else the
// locale's currency when known, else "USD".
std::string code();
std::string code(const std::optional<std::string>& storedDefault, const std::optional<std::string>& localeCurrency);
std::string cachedCode();
void setCachedCode(const std::optional<std::string>& code);

std::optional<std::string> normalizedCode(const std::optional<std::string>& text);
int decimals(const std::string& code);
std::int64_t minorUnitsPerUnit(const std::string& code);
std::int64_t minorUnitsPerUnit();

// The amount divided by the code's scale, as an exact decimal text ("-1234.56").
std::string decimal(std::int64_t cents, const std::string& code);
double doubleAmount(std::int64_t cents);
std::int64_t minorUnits(double amount, const std::string& code);
std::int64_t clampedMinorUnits(double minorUnits);
std::int64_t scaledThreshold(std::int64_t cents, const std::string& code);
std::string plainAmountText(std::int64_t cents, const std::string& code);
std::string currencyText(std::int64_t cents, const std::string& code);
// An amount kept at the home currency's scale, written in the currency its document is in (the
// home currency where it names none it knows).
std::string documentAmountText(std::int64_t cents, const std::optional<std::string>& documentCode);
bool isForeign(const std::optional<std::string>& code);
// The condition that keeps cards of the home currency or of none, with the code bound as ?parameter.
std::string cardsCurrencyFilterSQL(int parameter);

} // namespace HomeCurrency

} // namespace qor
