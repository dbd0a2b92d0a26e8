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
// A function's tables are memory of the page that loads them: charged to
// the page's memory budget as they load (PageFunctionTables), bounded for
// the page as a whole, and let go with the page rather than kept by the
// library's store for pages that never charged them. What the library
// computes as it loads a function or a shading (a program compiled, a
// table read, a shading's function evaluated at its sample points) is
// counted as the page's drawing work before the load, which answers the
// cancel too.
// Functions of the function's fields; any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <functional>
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
// The most the sample tables a page holds may take together, for the same
// reason: a page of dozens of colour spaces, each with a table just within
// the bound of one, would otherwise hold gigabytes. Past it a function is
// left out as one past its own bound is.
constexpr double kMostPageFunctionBytes = kMostFunctionBytes;
// Tables from this size on are let go with the page that loaded them: the
// library's store keeps neither the function nor, past the page, the colour
// space that holds it. Smaller ones stay in the store, which counts what
// they take.
constexpr std::size_t kPageOnlyTableBytes = std::size_t{1} << 20;

// What the library's work on a function takes, in the drawing work's units
// (DrawWork.h), as measured in the thread's CPU time: a calculator
// function's evaluation runs its program at up to some 6 ns a byte of its
// text (pairs that duplicate a value and pop it, the dearest; pushing and
// popping a number takes some 1.3 ns a byte), its load compiles it at up to
// some 40 ns a byte; a sampled function's load reads each value of its
// table at some 10 to 20 ns; a shading's load evaluates its function at
// kShadingSamples points along it, or, for a function-based shading, at
// each point of a grid of kFunctionShadingSamples. Each is priced at the
// common case, at or below what it takes, as every unit of the drawing work
// is, so that nothing the library does within the bound's seconds is cut:
// the clock behind the units stands for the dearest.
constexpr double kUnitsPerProgramByte = 2.0;
constexpr double kUnitsPerCompiledByte = 20.0;
constexpr double kUnitsPerTableValue = 10.0;
constexpr double kShadingSamples = 256.0;
constexpr double kFunctionShadingSamples = 65.0 * 65.0;

// What loading a function takes, from its dictionary and, for a calculator
// function, the length of its program.
struct FunctionCost {
    double tableBytes = 0.0;  // the sample tables' floats, parts included
    // What one evaluation takes, in the drawing work's units
    // (DrawWork.h): a calculator function runs its whole program
    // (kUnitsPerProgramByte); a stitching function one of its parts.
    double evaluationUnits = 0.0;
    // What loading it takes: its programs compiled, its tables read.
    double loadUnits = 0.0;
    bool loadable = true;     // false: past a bound (one input's samples, the program, the nesting)
};

// The cost of the function `function` (a dictionary or stream, direct or
// not) that the library loads for `outputs` values (0: as it declares).
// Never throws: a function that cannot be read is the library's to fail.
FunctionCost CostOfFunction(fz_context* ctx, pdf_obj* function, int outputs = 0);

// The cost of what a shading dictionary loads as its function: one function,
// or one for each colour component. Its evaluationUnits are what the
// library's evaluations at the shading's sample points take, all told.
FunctionCost CostOfShadingFunctions(fz_context* ctx, pdf_obj* shading);

// What one evaluation of the tint transform of `cs` (a Separation or DeviceN
// colour space) takes, in the drawing work's units, as the transform was
// loaded; 0 for any other colour space.
double TintEvaluationUnits(fz_context* ctx, const fz_colorspace* cs);

// What one evaluation of `function` takes, in the drawing work's units, as
// it was loaded; 0 for none.
double FunctionEvaluationUnits(fz_context* ctx, pdf_function* function);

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

// Open on a thread while a page is loaded or drawn: the sample tables of
// the functions the library loads for it are the page's. Each table is
// charged, before the library makes it, through `charge`, which is asked
// with the bytes the page's tables hold and those of the one to come and
// may wait for them in the page's memory budget (false: the wait was given
// up, and the load is stopped as a cancel stops it). A table that would
// take the page's past kMostPageFunctionBytes is refused, and what needs it
// left out (LeftOutFunctions). The tables a shading's functions take are
// the page's only while the shading loads: the library lets them go once
// it has sampled them. When the scope ends, the colour spaces holding the
// page's tables of kPageOnlyTableBytes or more leave the library's store,
// so that they go with what of the page still holds them, and a page that
// needs them again loads and charges them again. One thread; nests (the
// innermost is charged); the context must outlive it.
class PageFunctionTables {
public:
    using Charge = std::function<bool(std::size_t heldBytes, std::size_t moreBytes)>;
    explicit PageFunctionTables(fz_context* ctx, Charge charge = {});
    ~PageFunctionTables();
    PageFunctionTables(const PageFunctionTables&) = delete;
    PageFunctionTables& operator=(const PageFunctionTables&) = delete;

    // The bytes of the tables the page holds.
    std::size_t HeldBytes() const { return held_; }

    // Within the library's loads (FunctionTables.cpp): whether `bytes` more
    // fit the page (false: past its bound); charging them, false when the
    // wait for them was given up; and what is held now.
    bool Fits(std::size_t bytes) const;
    bool Take(std::size_t bytes);
    void SetHeld(std::size_t bytes) { held_ = bytes; }
    // Keeps the store's key `key` of a colour space holding tables of the
    // page's, to take it out of the store when the scope ends.
    void KeepOutOfStoreLater(pdf_obj* key) noexcept;

private:
    fz_context* ctx_;
    Charge charge_;
    std::size_t held_ = 0;
    std::vector<pdf_obj*> stored_;
    PageFunctionTables* outer_;
};
