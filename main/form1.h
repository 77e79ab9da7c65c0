#pragma once

#include "device/device_commands.h"
#include "vcl/form.h"

// The panel's only window: an output number with "Open" and "Close", an input
// number with "Read" and the status word it gives.
class TForm1 : public vcl::TForm
{
public:
    explicit TForm1(const TDeviceCommands &commands);

    // The form's own names for its controls, as its description stores them.
    vcl::TButton *Button1 = nullptr; // "Open": opens the output in outp
    vcl::TButton *Button2 = nullptr; // "Close": closes the output in outp
    vcl::TButton *Button3 = nullptr; // "Read": reads the input in read
    vcl::TLabel *Label1 = nullptr; // the status word of the last read
    vcl::TSpinEdit *outp = nullptr; // the output number, 1 to 21
    vcl::TSpinEdit *read = nullptr; // the input number, 1 to 16
    vcl::TLabel *Label2 = nullptr; // "Sorties:", the caption of outp
    vcl::TLabel *Label3 = nullptr; // "Entrée:", the caption of read
    vcl::TLabel *Label4 = nullptr; // the web address

    void Button1Click(vcl::TObject *Sender);
    void Button2Click(vcl::TObject *Sender);
    void Button3Click(vcl::TObject *Sender);
    void FormCreate(vcl::TObject *Sender);

private:
    const TDeviceCommands &commands_;
};

// The main window, once the application object has created it: CreateForm
// fills it in, as the class library's programs have it. Nothing in the
// program reads it; it is there for whatever needs to reach the form without
// being handed it.
extern TForm1 *Form1;
