/*
 * Builds and tears down the long-lived objects of the RQ_FORMS list. Each object is created into
 * its slot of Forms inside rq::gui::Application::Guard, and the objects are destroyed in the
 * list's reverse order, each slot reset to null.
 */
#include "system/startup/createforms.h"

#include "system/gui/application.h"
#include "system/startup/formunits.h"

#include <iterator>
#include <type_traits>

namespace {

// Classes with a Forms& constructor receive the table; any other is built with no arguments.
template<typename Object> Object *make(Forms &forms)
{
    // The data module is the one object that reaches no other.
    if constexpr (std::is_constructible_v<Object, Forms &>)
        return new Object(forms);
    else
        return new Object();
}

template<typename Object> void create(Object *&slot, Forms &forms)
{
    rq::gui::Application::Guard([&] { slot = make<Object>(forms); });
}

template<typename Object> void destroy(Object *&slot)
{
    delete slot;
    slot = nullptr;
}

} // namespace

void CreateForms(Forms &forms)
{
#define RQ_CREATE_FORM(Class, name) create(forms.name, forms);
    RQ_FORMS(RQ_CREATE_FORM)
#undef RQ_CREATE_FORM
}

void DestroyForms(Forms &forms)
{
    using Destroy = void (*)(Forms &);
    static constexpr Destroy inCreationOrder[] = {
#define RQ_DESTROYER(Class, name) [](Forms &f) { destroy(f.name); },
        RQ_FORMS(RQ_DESTROYER)
#undef RQ_DESTROYER
    };
    // Walking the creation-order array backwards destroys the last created object first.
    for (auto it = std::rbegin(inCreationOrder); it != std::rend(inCreationOrder); ++it)
        (*it)(forms);
}
