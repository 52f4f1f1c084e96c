// Building live components from a form description.
//
// Components are created by class name from a registry, their properties set by name (dotted
// names reach nested objects: Font.Height), the form's fields filled by component name and
// events bound to the form's methods by name. Anything that does not fit raises EReadError or
// EClassNotFound naming the component, the property and the byte offset in the stream.
#pragma once

#include <cstddef>
#include <string>

#include "forms/published.h"

namespace forms {

class TComponent;
class TForm;
namespace stream {
struct Object;
}

using ComponentFactory = TComponent* (*)(TComponent* owner);

// Makes a component class known to form descriptions. TButton, TEdit and TPanel are known from
// the start; registering a name again replaces its factory.
void RegisterComponentClass(const std::string& class_name, ComponentFactory factory);

// Reads `form` and its components from a parsed description whose root object must be of the
// binder's class.
void ReadComponents(TForm& form, const stream::Object& root, FormBinder& binder);
// The same from a binary stream.
void ReadComponents(TForm& form, const void* data, size_t size, FormBinder& binder);

}  // namespace forms
