/* SPDX-License-Identifier: ISC */
// The four variables the library reads from the environment, named once for
// the tests and the fuzz targets that set them. Header only, so that the fuzz
// targets can use it without the rest of the test support.
#pragma once

namespace velquarin_test {

// One value per variable; what a value is (a text, an absent one, something
// that sets the variable) is the user's choice. A value left out of a
// designated initializer is Value's empty one.
template <typename Value> struct CgiVariables {
    Value method = {};         // REQUEST_METHOD
    Value content_type = {};   // CONTENT_TYPE
    Value query_string = {};   // QUERY_STRING
    Value content_length = {}; // CONTENT_LENGTH
};

inline constexpr const char *kCgiVariableNames[] = {"REQUEST_METHOD", "CONTENT_TYPE",
                                                    "QUERY_STRING", "CONTENT_LENGTH"};

// Calls visit(name, value) for each variable, in the order above.
template <typename Variables, typename Visit>
void for_each_variable(Variables &variables, const Visit &visit)
{
    visit(kCgiVariableNames[0], variables.method);
    visit(kCgiVariableNames[1], variables.content_type);
    visit(kCgiVariableNames[2], variables.query_string);
    visit(kCgiVariableNames[3], variables.content_length);
}

// Each variable's value made from its name alone.
template <typename Value> CgiVariables<Value> named_variables()
{
    return {Value(kCgiVariableNames[0]), Value(kCgiVariableNames[1]), Value(kCgiVariableNames[2]),
            Value(kCgiVariableNames[3])};
}

} // namespace velquarin_test
