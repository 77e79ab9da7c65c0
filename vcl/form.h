#pragma once

#include "vcl/button.h"
#include "vcl/classes.h"
#include "vcl/form_description.h"
#include "vcl/label.h"
#include "vcl/spin_edit.h"

#include <QWidget>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vcl {

// A form's description names a control, field or handler the form lacks.
class TFormLoadError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// A field of a form that the description fills with the control of that name.
template <class TOwner>
struct TPublishedField {
    std::string_view Name;
    std::variant<TButton * TOwner::*, TLabel * TOwner::*, TSpinEdit * TOwner::*> Field;
};

// A handler of a form that the description binds to events by its name.
template <class TOwner>
struct TPublishedMethod {
    std::string_view Name;
    void (TOwner::*Method)(TObject *Sender);
};

// A window built from its stored description. It owns its controls. A form of
// the program's derives from it, publishes its fields and handlers, and loads
// its description in its constructor.
class TForm : public QWidget, public TObject
{
public:
    TForm();
    ~TForm() override;

    // Runs OnCreate. The application object calls it once the form is built.
    void DoCreate();
    // Gives keyboard focus to the first control in tab order.
    void SelectFirst();

    TNotifyEvent OnCreate;

protected:
    template <class TOwner>
    void Load(const TFormDescription &description, std::span<const TPublishedField<TOwner>> fields,
        std::span<const TPublishedMethod<TOwner>> methods);

private:
    using TFieldSetter = std::function<void(std::string_view name, TObject *component)>;
    using TMethodFinder = std::function<TNotifyEvent(std::string_view name)>;

    void LoadDescription(const TFormDescription &description,
        std::span<const std::string_view> fieldNames, const TFieldSetter &setField,
        const TMethodFinder &findMethod);
    void ApplyWindowSettings(const TFormDescription &description);
    void MoveIntoScreen();
    TObject *CreateControl(const TControlDescription &control, const TMethodFinder &findMethod);
    void Link(const TFormDescription &description);
    void LinkCaption(const TControlDescription &control);
    void LinkResult(const TControlDescription &control);
    TObject *Find(std::string_view name) const;

    std::vector<std::pair<std::string, TObject *>> components_;
    std::vector<QWidget *> tabOrder_;
};

template <class TOwner>
void TForm::Load(const TFormDescription &description,
    std::span<const TPublishedField<TOwner>> fields,
    std::span<const TPublishedMethod<TOwner>> methods)
{
    auto &owner = static_cast<TOwner &>(*this);
    std::vector<std::string_view> fieldNames;
    for (const auto &field : fields)
        fieldNames.push_back(field.Name);

    const auto setField = [&](std::string_view name, TObject *component) {
        for (const auto &field : fields) {
            if (field.Name != name)
                continue;
            std::visit(
                [&](auto member) {
                    using TComponent = std::remove_reference_t<decltype(owner.*member)>;
                    auto *typed = dynamic_cast<TComponent>(component);
                    if (!typed)
                        throw TFormLoadError("the field " + std::string(name)
                                             + " is of another kind than its control");
                    owner.*member = typed;
                },
                field.Field);
        }
    };
    const auto findMethod = [&](std::string_view name) -> TNotifyEvent {
        for (const auto &method : methods) {
            if (method.Name == name)
                return [&owner, call = method.Method](TObject *sender) { (owner.*call)(sender); };
        }
        throw TFormLoadError("the form has no handler called " + std::string(name));
    };
    LoadDescription(description, fieldNames, setField, findMethod);
}

} // namespace vcl
