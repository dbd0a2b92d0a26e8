#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing Pagewright needs.
# Idempotent: does nothing when all packages are already there.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config make git
  # PDF library and the libraries its static archives need
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libharfbuzz-dev
  # OCR
  libtesseract-dev libleptonica-dev
  # Unicode normalisation of passwords
  libicu-dev
  # the programs' allocator: memory stays flat when pages convert on every core
  libgoogle-perftools-dev
  tesseract-ocr-eng tesseract-ocr-nld tesseract-ocr-fra tesseract-ocr-deu tesseract-ocr-ita
  tesseract-ocr-pol tesseract-ocr-por tesseract-ocr-rus tesseract-ocr-spa tesseract-ocr-swe
  # images, packages, fonts
  libjpeg-dev libminizip-dev zlib1g-dev libdeflate-dev libfreetype-dev libfontconfig-dev
  fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-arphic-uming
  # tests and measurement
  libgtest-dev libgmock-dev unzip poppler-utils python3 python3-levenshtein python3-openpyxl
  # peak memory of a whole run of the batch tool (GNU time)
  time
  # benchmarks: the OCR library's own command line, and long documents made of corpus files
  tesseract-ocr qpdf
  # the windows (Qt 6 with its xcb and offscreen platforms); a virtual X display for their tests
  qt6-base-dev xvfb xauth
  # end-to-end tests open the outputs in a real office suite
  libreoffice-writer-nogui
  libreoffice-calc-nogui
  # EPUB books are checked by the validator (it brings a Java runtime)
  epubcheck
  libreoffice-impress-nogui
  # every part of a presentation is checked by an XML parser
  libxml2-utils
  # a FAT file system made in a file and mounted through FUSE, for the tests
  # of outputs and temporary files there (fusermount comes with fuse3)
  fusefat dosfstools fuse3
  # the online update: HTTPS downloads with the system's certificates, its XML
  libcurl4-openssl-dev libpugixml-dev ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=300 update
$sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
