#pragma once
// The one error type of the core: a tagged union of six kinds, each holding
// one message. Core operations return a value or a PloverError and pass on
// the errors of the operations they call unchanged.

#include <string>
#include <variant>

namespace plover {

struct GdsError { std::string message; };            // the GDSII reader's message
struct IoError { std::string message; };             // the operating system's I/O error text
struct MetadataParseError { std::string message; };  // reserved for metadata parsing
struct CellNotFound { std::string message; };        // a cell name or a reason
struct SerializationError { std::string message; };  // the writer's message
struct ParseError { std::string message; };          // the reader's message

struct PloverError {
  std::variant<GdsError, IoError, MetadataParseError, CellNotFound, SerializationError, ParseError> kind;

  // The user-facing text, e.g. "GDS file error: missing HEADER record".
  std::string display() const;
  // The developer-facing form: variant name and value, e.g. GdsError("...").
  std::string debug() const;
  // The held value alone.
  const std::string& message() const;
};

}  // namespace plover
