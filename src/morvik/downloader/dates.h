#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "morvik/models.h"

namespace morvik {

// Parses a canonical "YYYY-MM-DD" date (years 0001 to 9999). `label` is the Japanese field name
// put in front of the error message. Throws InputError.
Date parse_date(std::string_view value, std::string_view label);

// (start, end or absent); start errors come before end errors. Throws InputError.
std::pair<Date, std::optional<Date>> validate_date_range(std::string_view start,
                                                         const std::optional<std::string>& end);

// The service's exclusive end bound: the day after `end`, as "YYYY-MM-DD". Throws InputError
// for 9999-12-31, which has no following day.
std::optional<std::string> provider_end_date(const std::optional<Date>& end);

// "YYYY-MM-DD".
std::string format_date(Date date);

}  // namespace morvik
