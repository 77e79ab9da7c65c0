#pragma once

#include <span>
#include <string_view>

namespace vcl {

// A form's stored description: every setting of the window and of each of its
// controls, kept in one place and applied when the form is created. Texts are
// UTF-8; positions and sizes are pixels at 96 pixels per inch.

enum class TControlKind { Button, Label, SpinEdit };

// Single: fixed size, the border cannot be dragged. Sizeable: it can.
enum class TBorderStyle { Single, Sizeable };

enum TBorderIcon : unsigned {
    biSystemMenu = 1u << 0,
    biMinimize = 1u << 1,
    biMaximize = 1u << 2,
};

// The system's colours, as the platform's palette gives them.
enum class TSystemColor { BtnFace, Window };

struct TFontDescription {
    std::string_view Name;
    // Negative: the height of the characters in pixels, as -11 for 11 pixels.
    // Positive: the height of the character cell, leading included, which
    // the platform layer takes as the characters' height: a pixel or two
    // larger than meant (no form of the program's has one).
    int Height = 0;
};

inline constexpr int NoTabStop = -1;

struct TControlDescription {
    TControlKind Kind;
    std::string_view Name;
    int Left = 0;
    int Top = 0;
    // A label's are those of its text when it was laid out: it sizes itself.
    int Width = 0;
    int Height = 0;
    std::string_view Caption = {}; // button and label
    int TabOrder = NoTabStop; // controls that take focus, from 0
    std::string_view OnClick = {}; // button: the name of the form's handler
    // A label's control: the one its caption names for screen readers.
    std::string_view FocusControl = {};
    // A label's button: the one whose result the label shows, which screen
    // readers give as the button's description (TLabel::SetDescribed).
    std::string_view Describes = {};
    // Spin edit.
    int MinValue = 0;
    int MaxValue = 0;
    int Value = 0;
    int MaxLength = 0; // 0: no limit
};

struct TFormDescription {
    std::string_view Name;
    std::string_view Caption;
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TBorderStyle BorderStyle = TBorderStyle::Sizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TSystemColor Color = TSystemColor::BtnFace;
    TFontDescription Font;
    std::string_view OnCreate = {}; // the name of the form's handler
    std::span<const TControlDescription> Controls;
};

} // namespace vcl
