#include "server/FieldCodec.h"

#include <charconv>
#include <cmath>

namespace wire {

Json ValueCodec<double>::write(double value, Writer&)
{
    if (!std::isfinite(value))
        throw ConversionError("a number that is not finite cannot be written");
    // The general format keeps 15 significant digits; the number carries no more.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    double rounded = value;
    std::from_chars(buffer, end, rounded);
    return Json(rounded);
}

Json ValueCodec<Extended>::write(Extended value, Writer&)
{
    if (!std::isfinite(value))
        throw ConversionError("an amount that is not a finite number cannot be written");
    return Json::array({ fromQString(amountToText(value)) });
}

} // namespace wire
