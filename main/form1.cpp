/*
 * Ties the form's description to its members by name, then turns button clicks into device
 * commands on the spin edits' numbers.
 */
#include "main/form1.h"

#include "main/form1_description.h"

TForm1 *Form1 = nullptr;

namespace {

using Field = vcl::TPublishedField<TForm1>;
using Method = vcl::TPublishedMethod<TForm1>;

// Each string must equal a control's .Name in the description.
const Field fields[] = {
    {"Button1", &TForm1::Button1},
    {"Button2", &TForm1::Button2},
    {"Button3", &TForm1::Button3},
    {"Label1", &TForm1::Label1},
    {"outp", &TForm1::outp},
    {"read", &TForm1::read},
    {"Label2", &TForm1::Label2},
    {"Label3", &TForm1::Label3},
    {"Label4", &TForm1::Label4},
};

// These strings must equal the description's OnClick and OnCreate values.
const Method methods[] = {
    {"Button1Click", &TForm1::Button1Click},
    {"Button2Click", &TForm1::Button2Click},
    {"Button3Click", &TForm1::Button3Click},
    {"FormCreate", &TForm1::FormCreate},
};

} // namespace

// The commands are kept by reference, so they must outlive the form.
TForm1::TForm1(const TDeviceCommands &commands) : commands_(commands)
{
    Load<TForm1>(Form1Description, fields, methods);
}

void TForm1::Button1Click(vcl::TObject *)
{
    commands_.OpenOutput(outp->Value());
}

void TForm1::Button2Click(vcl::TObject *)
{
    commands_.CloseOutput(outp->Value());
}

void TForm1::Button3Click(vcl::TObject *)
{
    // If ReadInput throws, the label keeps the previous status word.
    Label1->SetCaption(commands_.ReadInput(read->Value()));
}

void TForm1::FormCreate(vcl::TObject *)
{
    commands_.Start();
}
