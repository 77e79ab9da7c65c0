#pragma once

#include "device/device_commands.h"
#include "vcl/form.h"

// The panel's only window: an output number with "Open" and "Close", an input
// number with "Read" and the status word it gives.
class TForm1 : public vcl::TForm
{
public:
    explicit TForm1(const TDeviceCommands &commands);

    vcl::TButton *Button1 = nullptr;
    vcl::TButton *Button2 = nullptr;
    vcl::TButton *Button3 = nullptr;
    vcl::TLabel *Label1 = nullptr;
    vcl::TSpinEdit *outp = nullptr;
    vcl::TSpinEdit *read = nullptr;
    vcl::TLabel *Label2 = nullptr;
    vcl::TLabel *Label3 = nullptr;
    vcl::TLabel *Label4 = nullptr;

    void Button1Click(vcl::TObject *Sender);
    void Button2Click(vcl::TObject *Sender);
    void Button3Click(vcl::TObject *Sender);
    void FormCreate(vcl::TObject *Sender);

private:
    const TDeviceCommands &commands_;
};

// The main window, once the application object has created it.
extern TForm1 *Form1;
