// What becomes of a page's links: each link the document states becomes a
// record of the page model, given to the words and pictures it covers; the
// page keeps its jumps. Runs on the thread that converts the page; nothing
// here fails except allocation.
#pragma once

#include "engine/PageLinks.h"
#include "model/PageRecords.h"

#include <memory>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// The record for one link, or null when the link makes none (a jump to the
// first page, an address with a space, an address whose scheme is not http,
// https, ftp or mailto: its words stay plain text in every output). An
// address loses its control characters and has its direction marks
// percent-encoded; one without a scheme is a web address.
std::unique_ptr<PageLink> MakePageLink(const SourceLink& link);

// Gives `links` to the words and pictures of `page` they cover and keeps the
// page's jumps in its jumpLinks. Jump targets are numbered from 1 on each
// page, so a page converts alike whichever pages converted before it; the
// book's writer numbers them across the pages in page order. Records no word
// or picture took are dropped, except jumps.
void AttachPageLinks(const std::vector<SourceLink>& links, nsPDFData::CTextPage& page);
