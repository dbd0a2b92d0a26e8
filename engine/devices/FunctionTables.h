// What the library takes to load a function of a file, and which functions it
// is never given. A sampled function (Type 0) is read whole into a table of
// floats, as many as its dictionary declares; a stitching function (Type 3)
// loads each of its parts; a calculator function (Type 4) compiles its whole
// program. A few bytes of file (data compressed twice) declare a table of
// gigabytes, and a table with more samples along one input than a float
// counts exactly is read by the library's evaluation past its end: a
// position there rounds up to the table's length. A function over the bound
// is refused before the library loads it, and with it what needs it: a
// shading, or a colour space whose tint transform it is, and so the fill or
// picture painted in it. The page goes on without them and says so.
// Functions of the function's fields; any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

#include <vector>

// The most the sample tables of one function (its parts included), or of all
// the functions of one shading, may hold: with a page on each of eight page
// threads, half the memory a run may take.
constexpr double kMostFunctionBytes = 64.0 * 1024 * 1024;
// The most samples a sampled function may have along one input: every
// position up to the last is then a float, which the library's evaluation
// rounds to no index past the table.
constexpr double kMostSamplesPerInput = 16777216.0;  // 2^24
// The most text a calculator function's program may have; no real one comes
// near, and the library keeps its compiled program in about as many bytes.
constexpr double kMostProgramBytes = 1024.0 * 1024;
// How deep stitching functions may nest within each other.
constexpr int kMostFunctionDepth = 16;

// What loading a function takes, from its dictionary and, for a calculator
// function, the length of its program.
struct FunctionCost {
    double tableBytes = 0.0;  // the sample tables' floats, parts included
    // What one evaluation takes, in the drawing work's units
    // (DrawWork.h): a calculator function runs its whole program, about a
    // unit a byte of its text; a stitching function one of its parts.
    double evaluationUnits = 0.0;
    bool loadable = true;     // false: past a bound (one input's samples, the program, the nesting)
};

// The cost of the function `function` (a dictionary or stream, direct or
// not) that the library loads for `outputs` values (0: as it declares).
// Never throws: a function that cannot be read is the library's to fail.
FunctionCost CostOfFunction(fz_context* ctx, pdf_obj* function, int outputs = 0);

// The cost of what a shading dictionary loads as its function: one function,
// or one for each colour component.
FunctionCost CostOfShadingFunctions(fz_context* ctx, pdf_obj* shading);

// What one evaluation of the tint transform of `cs` (a Separation or DeviceN
// colour space) takes, in the drawing work's units, as the transform was
// loaded; 0 for any other colour space.
double TintEvaluationUnits(fz_context* ctx, const fz_colorspace* cs);

// The drawing work (DrawWork.h) of converting the colours of `image` for a
// render: each distinct colour of a picture in a colour space with a tint
// transform is evaluated once (the library keeps the colours it converted),
// at what the transform's evaluation takes as it was loaded on this thread.
// 0 for a picture of any other colour space.
double PictureEvaluationUnits(fz_context* ctx, const fz_image* image);

// Counts, while it lives, the shadings and the colour spaces the library was
// refused on its thread for a function over the bound (each object once,
// however often the page asks for it). One thread; nests.
class LeftOutFunctions {
public:
    LeftOutFunctions();
    ~LeftOutFunctions();
    LeftOutFunctions(const LeftOutFunctions&) = delete;
    LeftOutFunctions& operator=(const LeftOutFunctions&) = delete;

    int Shadings() const { return static_cast<int>(shadings_.size()); }
    int ColourSpaces() const { return static_cast<int>(colourSpaces_.size()); }

    void NoteShading(int object);
    void NoteColourSpace(int object);

private:
    LeftOutFunctions* outer_;
    std::vector<int> shadings_;
    std::vector<int> colourSpaces_;
};
