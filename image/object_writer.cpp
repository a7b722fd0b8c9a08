#include "image/object_writer.h"

// Placeholder bodies; the real writer replaces this file.
namespace tolvar {
void ObjectWriter::BeginObject() {}
void ObjectWriter::WriteObjectCode(std::string_view) {}
void ObjectWriter::EndObject(std::string_view) {}
}  // namespace tolvar
