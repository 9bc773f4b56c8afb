// The built-in catalogue: name, description, documented argument and result kinds.
#pragma once
#include <string>
#include <vector>

struct CatalogueEntry {
    std::wstring name;
    std::wstring description;
    std::vector<std::wstring> argumentTypes;
    std::wstring returnType;
};

const std::vector<CatalogueEntry>& Catalogue();
void HelpList();
void HelpEntry(const std::wstring& name);
