# Values the build writes into the properties files that travel with the programs,
# and the addresses compiled into the user texts.
set(VCI_CONNECTOR_VERSION "1.8.0.0" CACHE STRING "Version of the connector this installer installs")
set(VCI_INSTALLER_VERSION "1.8.0.0" CACHE STRING "Version of the installer")
set(VCI_CONNECTOR_DISPLAY_NAME "VESPRA Drive Connector" CACHE STRING "Name of the connector shown to the user")
set(VCI_CONNECTOR_SUBROOT "VESPRAConnector" CACHE STRING "Folder under the installation root holding one folder per version")
set(VCI_CONNECTOR_SUBROOT_DEFUNCT "VESPRADriveConnector" CACHE STRING "Former name of that folder; empty when there is none")
set(VCI_CONNECTOR_LAUNCHER "bin/${VCI_PLATFORM_TAG}/vespraconnectorlauncher${VCI_EXECUTABLE_SUFFIX}" CACHE STRING "Launcher path relative to an installation")
set(VCI_CONNECTOR_LAUNCHER_DEFUNCT "bin/${VCI_PLATFORM_TAG}/vespradrivelauncher${VCI_EXECUTABLE_SUFFIX}" CACHE STRING "Launcher path in installations under the former folder")
set(VCI_INSTALLER_EXECUTABLE "bin/${VCI_PLATFORM_TAG}/vespraconnectorinstaller${VCI_EXECUTABLE_SUFFIX}" CACHE STRING "Installer program, relative to the root of its tree")
set(VCI_INSTALLER_APPBUNDLE "" CACHE STRING "Application bundle of the installer (informational)")
set(VCI_INSTALLER_APPBUNDLE_DEFUNCT "" CACHE STRING "Former application bundle of the installer (informational)")
set(VCI_RELEASE_PUBLIC_KEY "" CACHE STRING "Base64 line of the minisign public key that signs downloaded archives; empty refuses every download")
set(VCI_WINDOWS_PUBLISHER "" CACHE STRING "Publisher named by the Authenticode signer's subject (CN or O) that a Windows installer requires of the installer it hands over to; empty: no such check")
set(VCI_RELEASE_STATEMENT_KEY "" CACHE STRING "Base64 line of the minisign public key that signs release statements; empty: the release key")
set(VCI_CONNECTION_HELP_URL "https://help.quillfern.com/articles/pi_ce_vci_${VCI_PLATFORM_TAG}" CACHE STRING "Support article shown when the service cannot be reached")
set(VCI_SUPPORT_CONTACT_URL "https://help.quillfern.com/contact/pi_gene_vci_${VCI_PLATFORM_TAG}" CACHE STRING "Support contact shown for any other failure")

function(vci_write_generated_properties dir)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/generated.properties.in ${dir}/generated.properties @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/generated.properties.platform.in
                 ${dir}/generated.properties.${VCI_PLATFORM_TAG} @ONLY)
endfunction()
