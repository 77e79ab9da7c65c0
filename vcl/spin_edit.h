#pragma once

#include "vcl/classes.h"

#include <QAbstractSpinBox>

#include <cstdint>

namespace vcl {

// A number field with up and down arrows. Its text is what the user typed,
// kept as typed: reading the value converts the text and never rewrites it.
// Only leaving the field, stepping and SetValue bring the text within bounds,
// and a change of the text made from outside while the field is not being
// edited, which is as if it were entered and left.
// The field holds one line: what is pasted into it stops at a line break.
class TSpinEdit : public QAbstractSpinBox, public TObject
{
    Q_OBJECT
    // What a screen reader reads and sets, as for any number field; setting
    // the value, or stepping it by stepSize, keeps to the bounds as the arrow
    // keys do, however far beyond them (3e9 gives the maximum). A value that
    // is not a number, or beyond 2^62 either way, is ignored.
    Q_PROPERTY(double value READ AccessibleValue WRITE SetAccessibleValue)
    Q_PROPERTY(int minimum READ MinValue CONSTANT)
    Q_PROPERTY(int maximum READ MaxValue CONSTANT)
    Q_PROPERTY(int stepSize READ StepSize CONSTANT)

public:
    explicit TSpinEdit(QWidget *parent);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    // Screen readers get the bounds, "1 to 21", as the field's description.
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetMaxLength(int length);
    static constexpr int StepSize() { return 1; }

    // The text read as an integer, or MinValue when it is no number.
    // Not clamped: "25" reads 25 in a field that goes up to 21.
    int Value() const;
    // Shows the value, brought within the bounds first.
    void SetValue(std::int64_t value);

    QString Text() const;
    void SetText(const QString &text);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &position) const override;

private:
    std::int64_t CheckValue(std::int64_t value) const;
    void DescribeBounds();
    bool Leave();
    bool IsTypable(QChar c) const;
    bool Refuses(const QKeyEvent &key) const;
    double AccessibleValue() const { return Value(); }
    void SetAccessibleValue(double value);
    void TextChanged(const QString &text);
    void SettleComposition();

    int minValue_ = 0;
    int maxValue_ = 0;
    QString shown_; // the text before the change that validate is asked about
    QString preedit_; // what an open composition shows in the field
    QString composed_; // what the composition just ended committed, as it showed it
    bool restoring_ = false;
    bool settingText_ = false;
    bool typing_ = false; // a key or a composition is typing into the field
    int maxLength_ = 0; // the most characters the field holds; 0: no limit
};

} // namespace vcl
