# Sets in the MSI what Debian 12's wixl (msitools 0.101) cannot write from quenby.wxs, with
# msitools' own msibuild, and checks that it holds:
#   cmake -DMSI=FILE -DFILE_VERSION=2.2.0.0 -DMSIBUILD=msibuild -DMSIINFO=msiinfo -P finish_msi.cmake
# - quenby.exe's version in the File table (wixl reads no DefaultVersion), as its version resource
#   carries it: Windows Installer then treats the program as a versioned file. A versioned file
#   has no row in MsiFileHash.
# - the Upgrade row that MajorUpgrade's AllowSameVersionUpgrades makes: another build of the
#   installed version, with a product code of its own, replaces it instead of installing beside it.
foreach(variable MSI FILE_VERSION MSIBUILD MSIINFO)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "finish_msi: ${variable} is not set")
    endif()
endforeach()

function(run_query query)
    execute_process(COMMAND ${MSIBUILD} ${MSI} -q "${query}" RESULT_VARIABLE status OUTPUT_QUIET
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "finish_msi: ${query}: ${errors}")
    endif()
endfunction()

# The rows of a table as lines of tab-separated fields, after the three header lines.
function(read_table table result)
    execute_process(COMMAND ${MSIINFO} export ${MSI} ${table} RESULT_VARIABLE status OUTPUT_VARIABLE rows
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "finish_msi: reading ${table}: ${errors}")
    endif()
    string(REPLACE "\r" "" rows "${rows}")
    set(${result} "${rows}" PARENT_SCOPE)
endfunction()

function(read_property name result)
    read_table(Property rows)
    if(NOT rows MATCHES "\n${name}\t([^\n]*)")
        message(FATAL_ERROR "finish_msi: no property ${name}")
    endif()
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

run_query("UPDATE `File` SET `Version` = '${FILE_VERSION}' WHERE `File` = 'QuenbyExe'")
run_query("DELETE FROM `MsiFileHash` WHERE `File_` = 'QuenbyExe'")

# Minimum and maximum both this version and included; the property is WiX's, and like any
# property that FindRelatedProducts sets it must be secure to reach the elevated part of an install.
read_property(UpgradeCode upgrade_code)
read_property(ProductVersion product_version)
read_property(SecureCustomProperties secure)
set(property WIX_SAME_VERSION_UPGRADE_DETECTED)
# msidbUpgradeAttributesMigrateFeatures | VersionMinInclusive | VersionMaxInclusive
math(EXPR attributes "1 | 256 | 512")
run_query("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) \
VALUES ('${upgrade_code}', '${product_version}', '${product_version}', ${attributes}, '${property}')")
run_query("UPDATE `Property` SET `Value` = '${secure};${property}' WHERE `Property` = 'SecureCustomProperties'")

read_table(File files)
read_table(MsiFileHash hashes)
read_table(Upgrade upgrades)
if(NOT files MATCHES "\nQuenbyExe\t[^\t\n]*\tquenby.exe\t[0-9]+\t${FILE_VERSION}\t")
    message(FATAL_ERROR "finish_msi: quenby.exe's version is not in the File table:\n${files}")
endif()
if(hashes MATCHES "\nQuenbyExe\t")
    message(FATAL_ERROR "finish_msi: quenby.exe is still in MsiFileHash")
endif()
if(NOT upgrades MATCHES "\n[^\n]*\t${product_version}\t${product_version}\t\t${attributes}\t\t${property}(\n|$)")
    message(FATAL_ERROR "finish_msi: no same-version upgrade in the Upgrade table:\n${upgrades}")
endif()
