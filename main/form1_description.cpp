/*
 * Holds the panel's window as constant data, which the form's constructor passes to Load. Controls
 * refer to each other and to their handlers by name, so a renamed control or handler must be
 * changed here and in the tables of form1.cpp alike.
 */
#include "form1_description.h"

namespace {

using vcl::TControlKind;

// The tab order differs from the layout: the three buttons take 0 to 2 and the spin edits 3 and 4.
// The spin edits' ranges, 1 to 21 and 1 to 16, are the numbers the simulated board accepts, and
// two characters are enough for either.
const vcl::TControlDescription controls[] = {
    // Outputs ("Sorties" is French for outputs).
    {.Kind = TControlKind::Label, .Name = "Label2", .Left = 8, .Top = 8, .Width = 35, .Height = 13,
        .Caption = "Sorties:", .FocusControl = "outp"},
    {.Kind = TControlKind::SpinEdit, .Name = "outp", .Left = 8, .Top = 24, .Width = 73, .Height = 22,
        .TabOrder = 3, .MinValue = 1, .MaxValue = 21, .Value = 1, .MaxLength = 2},
    {.Kind = TControlKind::Button, .Name = "Button1", .Left = 8, .Top = 48, .Width = 75, .Height = 25,
        .Caption = "Open", .TabOrder = 0, .OnClick = "Button1Click"},
    {.Kind = TControlKind::Button, .Name = "Button2", .Left = 88, .Top = 48, .Width = 75, .Height = 25,
        .Caption = "Close", .TabOrder = 1, .OnClick = "Button2Click"},
    // Inputs ("Entrée" is French for input).
    {.Kind = TControlKind::Label, .Name = "Label3", .Left = 8, .Top = 88, .Width = 34, .Height = 13,
        .Caption = "Entrée:", .FocusControl = "read"},
    {.Kind = TControlKind::SpinEdit, .Name = "read", .Left = 8, .Top = 104, .Width = 121, .Height = 22,
        .TabOrder = 4, .MinValue = 1, .MaxValue = 16, .Value = 1, .MaxLength = 2},
    {.Kind = TControlKind::Button, .Name = "Button3", .Left = 8, .Top = 128, .Width = 75, .Height = 25,
        .Caption = "Read", .TabOrder = 2, .OnClick = "Button3Click"},
    // The status word of the last read; empty until then.
    {.Kind = TControlKind::Label, .Name = "Label1", .Left = 96, .Top = 136, .Width = 3, .Height = 13},
    {.Kind = TControlKind::Label, .Name = "Label4", .Left = 64, .Top = 152, .Width = 119, .Height = 13,
        .Caption = "www.quorvel.example"},
};

} // namespace

// The client area just holds the controls: Label4 reaches furthest both ways, to 64 + 119 = 183 of
// 188 across and 152 + 13 = 165 of 166 down.
const vcl::TFormDescription Form1Description = {
    .Name = "Form1",
    .Caption = "Quorvel demo",
    .Left = 196,
    .Top = 180,
    .ClientWidth = 188,
    .ClientHeight = 166,
    .BorderStyle = vcl::TBorderStyle::Single,
    .BorderIcons = vcl::biSystemMenu | vcl::biMinimize | vcl::biMaximize,
    .Color = vcl::TSystemColor::BtnFace,
    .Font = {.Name = "MS Sans Serif", .Height = -11},
    .OnCreate = "FormCreate",
    .Controls = controls,
};
