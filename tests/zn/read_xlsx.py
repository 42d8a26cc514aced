"""Prints every cell of an .xlsx file's first sheet as openpyxl reads it, one per line:
reference, tab, the value's type and text; then the sheet's name, the merged ranges and the
document title. A test compares the lines with what it wrote."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for cell in row:
        if cell.value is not None:
            print(f"{cell.coordinate}\t{type(cell.value).__name__}\t{cell.value}\t{cell.number_format}")
print(f"sheet\t{ws.title}")
print(f"merged\t{';'.join(str(r) for r in ws.merged_cells.ranges)}")
print(f"title\t{wb.properties.title}")
