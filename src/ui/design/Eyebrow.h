#pragma once

#include "ui/design/TextLabel.h"

// A small upper-case caption that introduces a group: 10 px semibold, letters 1.1 px apart,
// tertiary colour. Upper case is Unicode's full mapping, the same in every language ("ß" becomes
// "SS").
class Eyebrow : public TextLabel
{
    Q_OBJECT

public:
    explicit Eyebrow(const QString& text, QWidget* parent = nullptr);

    static QString transform(const QString& text);
};
