#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Enumerations whose cases are stored, sent and compared as a text, their raw value. An
// enumeration takes part by specialising RawValues with its cases in declaration order:
//
//   template <> struct RawValues<RenderAPI> {
//       static constexpr std::array cases = {std::pair{RenderAPI::d3d9, "d3d9"}, ...};
//   };
//
// Reading is exact: a text that differs from a raw value only in letter case names no case, so a
// stored value written by hand or by an older version never turns into a neighbouring case.
//
// The operations live in their own namespace so that argument-dependent lookup of an unqualified
// toString (QtTest's, for one) never picks them up by accident.
template <typename E> struct RawValues;

namespace RawValue {

template <typename E> QString toString(E value)
{
    for (const auto& [item, raw] : RawValues<E>::cases) {
        if (item == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

template <typename E> std::optional<E> fromString(QStringView text)
{
    for (const auto& [item, raw] : RawValues<E>::cases) {
        if (text == QLatin1StringView(raw))
            return item;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <typename E> QList<E> allCases()
{
    QList<E> cases;
    cases.reserve(qsizetype(RawValues<E>::cases.size()));
    for (const auto& entry : RawValues<E>::cases)
        cases.append(entry.first);
    return cases;
}

} // namespace RawValue
